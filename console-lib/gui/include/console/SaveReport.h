#pragma once
// A save the operator asked for (File > Save, Save As, Recall) that did not happen is
// reported where the operator is: a log line and a box naming the file and the reason.
// The exit save only logs (console/SettingsFileSave.h: LogFailedSave).
#include "console/SaveResult.h"

namespace console {

// `what` names the file's kind in the log line ("SETUP FILE"). A read-only file the
// operator was already warned about gets no second box. True when saved.
bool ReportSave(const char* what, const SaveResult& result, bool readOnlyWarned = false);
// ReportSave for a save the operator asked for, else only the log line. True when saved.
bool ReportOrLogSave(const char* what, const SaveResult& result, bool operatorAsked);

}  // namespace console
