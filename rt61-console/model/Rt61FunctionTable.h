#pragma once
// The 13 entry points of the Rt61 card library, bound by name; an entry left empty
// was not found in the library.
#include "deviceapi/Rt61Api.h"

namespace rt61 {

struct Rt61FunctionTable {
    devapi::Rt61ApiOpenFn Open = nullptr;
    devapi::Rt61ApiCloseFn Close = nullptr;
    devapi::Rt61ApiGetIrigStatusFn GetIrigStatus = nullptr;
    devapi::Rt61ApiGetIrigNowtimeFn GetIrigNowtime = nullptr;
    devapi::Rt61ApiLoadIrigSetupFn LoadIrigSetup = nullptr;
    devapi::ReadRt61LaFspEsnoStatusFn ReadLaFspEsnoStatus = nullptr;
    devapi::ReadRt61VoltsStatusFn ReadVoltsStatus = nullptr;
    devapi::ReadRt61CurrentSetupStatusFn ReadCurrentSetupStatus = nullptr;
    devapi::ReadRt61RxBertStatusFn ReadRxBertStatus = nullptr;
    devapi::ReadRt61ExtendedStatusFn ReadExtendedStatus = nullptr;
    devapi::ReadRt61GpioStatusFn ReadGpioStatus = nullptr;
    devapi::SetRt61GpioSetupFn SetGpioSetup = nullptr;
    devapi::SetRt61SetupFn SetSetup = nullptr;
};

}  // namespace rt61
