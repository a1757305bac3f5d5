// iconv_open for the static-pie Quorvin (QUORVIN_STATIC_LIBC): no converter.
//
// A statically linked C library loads the converters of every character set
// but UTF-8, ASCII and the UCS forms as modules from the system's gconv
// folder, through its static dlopen, and such a module works only with
// exactly the glibc that was linked in: an installed program whose system
// library is later upgraded would load a module that does not fit it. The
// programs convert UTF-8 and GB18030 (and its GBK and GB2312 subsets) with a
// codec of their own (src/text/Gb18030.h), so the only call left is
// Terminal.cpp's, for a terminal in some other character set, where every
// converter it could ask for is such a module. The static link
// (-Wl,--wrap=iconv_open, cmake/QuorvinStaticLink.cmake) sends that call
// here; it finds none, as iconv_open does for a character set it does not
// know, and the terminal is given '?' for each character outside ASCII
// (Terminal.h). The C library's own conversions are not redirected.
#include <iconv.h>

#include <cerrno>

namespace quorvin {

// iconv_open's answer for a conversion it cannot make: (iconv_t) -1, errno
// EINVAL.
extern "C" iconv_t __wrap_iconv_open(const char*, const char*) {
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

}  // namespace quorvin
