#include "gui/general_strings.h"

namespace {
constexpr CStringTableEntry kGeneralStrings[] = {
    {1072, L"Warnings"},
    {1073, L"Warning"},
    {3000, L"The system cannot allocate the required amount of memory"},
    {3005, L"Can not open file '{0}' as archive"},
    {3006, L"Can not open encrypted archive '{0}'. Wrong password?"},
    {3017, L"Can not open the file as {0} archive"},
    {3018, L"The file is open as {0} archive"},
    {3019, L"The archive is open with offset"},
    {3710, L"Wrong password?"},
    {3721, L"Unsupported compression method"},
    {3722, L"Data error"},
    {3723, L"CRC failed"},
    {3724, L"Unavailable data"},
    {3725, L"Unexpected end of data"},
    {3726, L"There are some data after the end of the payload data"},
    {3727, L"Is not archive"},
    {3728, L"Headers Error"},
    {3729, L"Wrong password"},
    {3763, L"Unavailable start of archive"},
    {3764, L"Unconfirmed start of archive"},
    {3768, L"Unsupported feature"},
    {0, nullptr},
};
}  // namespace

const CDialogRegistration GeneralStringsRegistration = {-1, nullptr, kGeneralStrings};

namespace {
// Registered here as well, so that the texts are there in every program
// that looks strings up (the application registers it too; a second
// registration is ignored).
const bool kRegistered = (AddDialogRegistration(&GeneralStringsRegistration), true);
}  // namespace

bool GeneralStringsRegistered() { return kRegistered; }
