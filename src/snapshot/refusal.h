#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace qv {

// Why an operation on the trusted programs or their files was not done, where the system gives no
// error of its own. The messages end a sentence: "<path> was not recovered: <message>".
enum class Refusal {
    NoSnapshot = 1,
    ListUnreadable,
    LineEndInPath,
    OtherMountNamespace,
};

std::error_code make_error_code(Refusal refusal);

// The reason an error gives, as the end of a sentence: a refusal's own message, or the system's
// message in brackets after what was being done ("its file could not be copied (Permission denied)").
std::string reasonOf(std::error_code error, const std::string& whatFailed);

} // namespace qv

template <> struct std::is_error_code_enum<qv::Refusal> : std::true_type {};
