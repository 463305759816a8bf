#pragma once
// Inside the file services only: the one mapping of DOS failures to the program's error codes.

#include "platform/dos.h"
#include "services/base/error_codes.h"

/// True under DOS 3.0 or later, where function 59h can be asked for the extended error.
bool extended_errors_available();
/// "Permission denied" when DOS 3+ reports a sharing or lock violation for the last call, else
/// "Path/File access error": the code of an access refusal, a refused read or a refused write.
error_code access_refusal_code();
/// Raise the mapped error when DOS raised a critical error during the call; else return.
void fail_if_critical(const dos_result &result);
/// Raise the error code for a critical error that DOS reported during a file step.
[[noreturn]] void fail_on_critical_error(const dos_result &result);
