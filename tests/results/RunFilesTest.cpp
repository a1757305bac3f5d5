// SameFile and OutputClash on real files: links, missing files, spellings
// of one path, character devices, and the roles a refusal names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "results/RunFiles.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

// Runs the body with dir as the working directory.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char* cwd = getcwd(nullptr, 0);
    previous_ = cwd ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDirectory() { EXPECT_EQ(chdir(previous_.c_str()), 0); }

 private:
  std::string previous_;
};

TEST(SameFile, OneFileByEveryName) {
  TempDir dir;
  InDirectory here(dir.path());
  WriteFile("site.json", "{}");
  WriteFile("other.json", "{}");
  mkdir("sub", 0755);
  ASSERT_EQ(symlink("site.json", "link.json"), 0);
  ASSERT_EQ(symlink("../site.json", "sub/up.json"), 0);
  ASSERT_EQ(link("site.json", "hard.json"), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), "here"), 0);
  struct Case {
    const char* a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"site.json", "site.json", true},
      {"site.json", "./site.json", true},
      {"site.json", dir.path() + "//site.json", true},
      {"site.json", "sub/../site.json", true},
      {"site.json", "link.json", true},
      {"site.json", "sub/up.json", true},
      {"site.json", "hard.json", true},
      {"site.json", "other.json", false},
      {"site.json", "missing.json", false},
      // Missing files compare by their absolute paths, the directory's links
      // resolved.
      {"missing.json", "./missing.json", true},
      {"missing.json", "here/missing.json", true},
      {"missing.json", dir.path() + "/./missing.json", true},
      {"missing.json", "sub/missing.json", false},
      {"nodir/missing.json", "nodir//missing.json", true},
      // A terminal or /dev/null is no file to keep.
      {"/dev/null", "/dev/null", false},
      {"", "", false},
      {"site.json", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(OutputClash, NamesTheOutputAndTheInputItWouldReplace) {
  TempDir dir;
  InDirectory here(dir.path());
  WriteFile("site.flags", "--xoffset=500000\n");
  WriteFile("in.csv", "P1,1,2,3\n");
  ASSERT_EQ(symlink("site.flags", "link.flags"), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const std::vector<RunFile> inputs = {
      {"the flag file", "site.flags"}, {"--calibration", ""}, {"--input", "in.csv", true}};
  struct Case {
    std::vector<RunFile> outputs;
    std::string refusal;
  };
  const Case cases[] = {
      {{{"--output", "out.csv"}}, ""},
      {{{"--output", ""}}, ""},
      {{{"--output", "site.flags"}},
       "--output \"site.flags\" names the same file as the flag file \"site.flags\": an output "
       "may not replace one of the run's inputs; nothing written"},
      {{{"--output", "link.flags"}},
       "--output \"link.flags\" names the same file as the flag file \"site.flags\": an output "
       "may not replace one of the run's inputs; nothing written"},
      // The converted points may replace their own input file.
      {{{"--output", "./in.csv"}}, ""},
      {{{"--report", "r.html"}, {"--save", "./r.html"}},
       "--save \"./r.html\" names the same file as --report \"r.html\": each output needs a "
       "file of its own; nothing written"},
      {{{"--report", "/dev/stdout"}, {"--save", "/dev/stdout"}}, ""},
      {{{"--report", "r.html"}, {"--save", ""}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputClash(inputs, c.outputs), c.refusal) << c.outputs[0].path;
  }
  // A FIFO read as the input is no file to replace: never its own output.
  EXPECT_EQ(OutputClash({{"--input", "pipe", true}}, {{"--output", "pipe"}}),
            "--output \"pipe\" names the same file as --input \"pipe\": an output may not "
            "replace one of the run's inputs; nothing written");
}

}  // namespace
