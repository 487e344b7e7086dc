// The message lookup that every error line passes through. The build gives
// everything hidden visibility: none of it is exported from the executable.
#pragma once

namespace zumbrelkin {

// The catalogue domain of every message lookup.
inline constexpr const char* kDomain = "tavk_zumbrelkin";

// Message lookup: returns `message` itself; no catalogue is consulted.
const char* dgettext(const char* domain, const char* message);

}  // namespace zumbrelkin
