// The floor of bench/whole_run.py's start-up comparison: a C++ hello-world,
// linked statically, so that starting it costs only the exec, libc's and
// libstdc++'s initialisation, one write and the exit.
#include <iostream>

int main() {
  std::cout << "hello, world\n";
  return 0;
}
