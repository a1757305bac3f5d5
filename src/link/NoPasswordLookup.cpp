// The password-database lookup of the static glog, answered without a
// lookup.
//
// glog names its log files after the user. Before main, when USER is unset
// (as under cron, systemd and many controllers), it asks getpwuid_r for the
// effective user's name, which reads nsswitch.conf, tries the nscd socket and
// reads /etc/passwd (or asks LDAP, where the system is set up so). The
// programs never write glog's log files: glog writes to standard error until
// it is initialised, and they never initialise it. The programs' static link
// (-Wl,--wrap=getpwuid_r, cmake/QuorvinStaticLink.cmake) sends glog's call
// here; libc's own calls are not redirected. Finding no one, glog calls the
// user "uid<N>".
#include <pwd.h>

#include <cstddef>

namespace quorvin {

// getpwuid_r's answer for a user id without an entry: zero, and a null
// *result.
extern "C" int __wrap_getpwuid_r(uid_t, passwd*, char*, std::size_t, passwd** result) {
  *result = nullptr;
  return 0;
}

}  // namespace quorvin
