// The control handler's answers, in process (a stop would end the test, so it is left to
// the test under the service control manager).
#include <windows.h>

#include <gtest/gtest.h>

#include "service/windows/service_host.h"

namespace service {
namespace {

TEST(ControlHandler, InterrogateIsAnsweredEverythingElseIsNotImplemented) {
  EXPECT_EQ(control_handler(SERVICE_CONTROL_INTERROGATE, 0, nullptr, nullptr), static_cast<DWORD>(NO_ERROR));
  const DWORD not_implemented[] = {SERVICE_CONTROL_PAUSE,       SERVICE_CONTROL_CONTINUE,
                                   SERVICE_CONTROL_SHUTDOWN,    SERVICE_CONTROL_PARAMCHANGE,
                                   SERVICE_CONTROL_NETBINDADD,  SERVICE_CONTROL_NETBINDDISABLE,
                                   SERVICE_CONTROL_DEVICEEVENT, SERVICE_CONTROL_HARDWAREPROFILECHANGE,
                                   SERVICE_CONTROL_POWEREVENT,  SERVICE_CONTROL_SESSIONCHANGE,
                                   SERVICE_CONTROL_PRESHUTDOWN, SERVICE_CONTROL_TIMECHANGE,
                                   SERVICE_CONTROL_TRIGGEREVENT, 128, 200, 255, 256, 0, 0xFFFFFFFF};
  for (DWORD control : not_implemented) {
    int event_data = 0;
    EXPECT_EQ(control_handler(control, 7, &event_data, &event_data), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED))
        << control;
  }
}

}  // namespace
}  // namespace service
