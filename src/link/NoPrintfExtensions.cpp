// The printf extensions of the static libquadmath, declined.
//
// libquadmath (linked for LAPACK's Fortran runtime) registers a 'Q' length
// modifier and a quad-precision type with glibc's printf before main, so
// that printf("%Qf", ...) could print a __float128. Nothing in the programs
// prints one (libgfortran formats its own through quadmath_snprintf, which
// needs no registration), but once any extension is registered, glibc sends
// every printf-family call of the run, all of the console lines and
// parameter texts among them, through its slower path for positional
// arguments. The programs' static link (-Wl,--wrap=register_printf_...,
// cmake/QuorvinStaticLink.cmake) sends libquadmath's three registration
// calls here, where they fail as glibc's own calls fail for a bad argument
// (-1); libquadmath then registers nothing. libc's own calls are not
// redirected. What is printed does not change.
#include <printf.h>

namespace quorvin {

extern "C" int __wrap_register_printf_type(printf_va_arg_function*) { return -1; }

extern "C" int __wrap_register_printf_modifier(const wchar_t*) { return -1; }

extern "C" int __wrap_register_printf_specifier(int, printf_function*,
                                                printf_arginfo_size_function*) {
  return -1;
}

}  // namespace quorvin
