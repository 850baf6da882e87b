/* libstdc++'s headers in Debian are configured for glibc: bits/os_defines.h
   tests __GLIBC_PREREQ in #if lines and bits/c++locale.h names glibc's
   __locale_t. Built against musl they need just these two names, as musl
   itself would answer them: no glibc version, and musl's own locale_t. */
#define __GLIBC_PREREQ(major, minor) 0
typedef struct __locale_struct* __locale_t;
