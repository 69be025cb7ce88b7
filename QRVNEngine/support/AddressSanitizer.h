#pragma once
// QRVN_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, by g++ or by clang.

#if defined(__SANITIZE_ADDRESS__)
#define QRVN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRVN_ADDRESS_SANITIZER 1
#endif
#endif
