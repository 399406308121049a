/*
 * Turns one settings-file save result into what the log and the operator see: a failed save is
 * logged and shown in an error box, except a file kept unread and a read-only file the operator
 * was already warned about.
 */
#include "console/SaveReport.h"

#include "console/SettingsFileSave.h"
#include "inhouse/DialogsService.h"

namespace console {

bool ReportSave(const char* what, const SaveResult& result, bool readOnlyWarned) {
    if (result.ok()) return true;
    if (result.status == SaveResult::Kept) return false;  // said once, when it could not be read
    LogFailedSave(what, result);
    if (result.status == SaveResult::Protected && readOnlyWarned) return false;
    inhouse::Dialogs().Message("FILE NOT SAVED  " + result.file + "\n" + result.reason, "SAVE FAILED",
                               inhouse::DialogButtons::Ok, inhouse::DialogIcon::Error);
    return false;
}

// A save the operator did not ask for only logs its failure and shows no box; the result is true
// only for a saved file.
bool ReportOrLogSave(const char* what, const SaveResult& result, bool operatorAsked) {
    if (operatorAsked) return ReportSave(what, result);
    LogFailedSave(what, result);
    return result.ok();
}

}  // namespace console
