// What both programs leave on disk and on their standard streams when a
// write goes wrong or goes somewhere unusual: a full disk, a symbolic link, a
// descriptor such as /dev/stdout, a directory the user may not write, a file
// of another owner, a kill in the middle of the write. Each row runs a built
// program in a fresh directory and states the exit status (or the signal),
// the exact standard error and what the files hold afterwards. Rows that need
// root, a mount or ptrace skip cleanly where they cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Runs the two built programs as child processes through a table of cases and compares status,
// standard error and files with what each row states. Cases() builds the rows; for each one the
// test makes a Scene, lets the row's set-up fill it, starts the program with the streams, limits
// and user the row asks for, and hands the scene to the row's check. Set-up must precede the
// launch, and the check must follow the child's end, because they meet only in the scene's
// directory. Rows with a signal take a traced path that stops the child in mid-write.
const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kExampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// Passed together, these two flags give the one-point run whose output is kDocument, so a change
// to the longitude, latitude, height or name here must be made there too.
const std::string kLonlat = "--Lonlatpoints=name1,115.93063518,39.00590114,-3.227";
const std::string kGauss = "--GAUSSpoints=name1,493991.668,4319161.398,7.683";

// The whole document of a one-point run with no fit.
const std::string kDocument =
    R"({"records":[{"lon":115.93063518,"lat":39.00590114,"alt":-3.227,)"
    R"("llaname":"name1","X":0.0,"Y":0.0,"Z":0.0,"gaussname":""}],)"
    R"("ellipsoidparam":{"centralMeridianLongitude":117.000000,)"
    R"("centralOriginLatitude":0.000000,"Eastoffset":500000.000000,)"
    R"("Northoffset":0.000000,"Ellipsoid":"WGS84","Projectalt":0.000000}})";

// Stands for the result of an earlier run. It is short and unlike either program's output, so
// reading the target shows whether it was kept, replaced or left half written.
const std::string kOld = "{\"old\":\"result\"}";
// Bare numbers, so no entry in the user database is needed to give a file to this user.
const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

// The effective user decides, since that is what the kernel checks for chown, mount and access to
// files.
bool IsRoot() { return geteuid() == 0; }

// A flag file of 100,000 points (about 7.5 MB), so that a write takes many
// pieces; written outside the directory a run writes to.
const std::string& ManyPointsFlagFile() {
  // Both statics are set up on the first call and shared by the later ones. The directory is
  // declared first because the lambda below writes into it.
  static TempDir dir;
  static const std::string path = [] {
    const std::string file = dir.File("many.flags");
    std::string lonlat = "--Lonlatpoints=";
    std::string gauss = "--GAUSSpoints=";
    char entry[128];
    // The positions cycle with periods 311 and 293, both prime, so a pair of coordinates comes
    // back only after 311 * 293 = 91,123 points: P91123 lies where P0 does, under another name.
    for (int i = 0; i < 100000; ++i) {
      std::snprintf(entry, sizeof entry, "%sP%d,%.8f,%.8f,%.3f", i ? "," : "", i,
                    115.90 + 0.07 * (i % 311) / 311.0, 38.98 + 0.06 * (i % 293) / 293.0, 1.0);
      lonlat += entry;
      std::snprintf(entry, sizeof entry, "%sP%d,%.3f,%.3f,%.3f", i ? "," : "", i,
                    491500.0 + 6000.0 * (i % 311) / 311.0, 4317000.0 + 6600.0 * (i % 293) / 293.0,
                    7.5);
      gauss += entry;
    }
    WriteFile(file, lonlat + "\n" + gauss + "\n");
    // The modes are set outright, so the umask of the test run does not decide who can read the
    // file.
    chmod(dir.path().c_str(), 0755);
    chmod(file.c_str(), 0644);
    return file;
  }();
  return path;
}

// A tmpfs of a few KiB mounted in the scene, unmounted when it goes.
class SmallFileSystem {
 public:
  // The result of mkdir needs no test of its own: if the directory is missing, the mount fails as
  // well, and mounted() tells the row's set-up to skip. The 16 KiB hold the short old result but
  // not the document of 100,000 points.
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    mkdir(where.c_str(), 0755);
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
  }
  // Unmounts only what the constructor mounted, so a failed mount does not detach something else
  // at that path. MNT_DETACH takes the file system out of the tree at once, even while a file on
  // it is still open.
  ~SmallFileSystem() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

// The directory a row runs in, and what its set-up made there.
struct Scene {
  // Declared before small and therefore destroyed after it: the file system mounted inside the
  // directory is gone before the TempDir that holds it is destroyed.
  TempDir dir;
  // Null except in a row that mounts a file system.
  std::unique_ptr<SmallFileSystem> small;
  std::string skip;  // non-empty: the row cannot run here, and why
  std::string File(const std::string& name) const { return dir.File(name); }
};

// What the rows on ownership and links compare: the ids, the mode without the file type, and
// whether the path itself is a link.
struct FileState {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool link;
};

// Uses lstat, so a link is described as itself and not as its target. A path that cannot be
// examined gives zeros, and zero is also root's id, so a row that expects uid 0 must show by
// another check that the file exists.
FileState StateOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {0, 0, 0, false};
  // The mask keeps the permission, set-id and sticky bits and drops the file type: a regular
  // file's 0100640 becomes 0640.
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), S_ISLNK(st.st_mode)};
}

// Builds the string from the returned length, because readlink adds no terminating null. A path
// that is missing or is no link gives an empty string, which differs from the targets the rows
// expect.
std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

enum class Program { kQuorvin, kReport };

// One row of the table. Rows are filled by position, so the order of the fields is part of each
// row: a field inserted in the middle would shift the values after it. The fields with defaults
// stand last, and a row that changes one of them has to spell out the defaults before it, which is
// why some rows end in a run of false, 0 and empty strings.
struct FileCase {
  std::string what;
  Program program;
  std::vector<std::string> args;      // after argument zero
  // May be null, for a row that needs nothing prepared.
  std::function<void(Scene&)> setup;  // sets scene.skip when the row cannot run
  // Compared after all when killIgnored is set, because the child then ends by itself and not by
  // the signal.
  int expectedStatus;                 // exit status; ignored when killedBy is set
  std::string expectedErr;            // standard error, exactly
  // Must be set: the test calls it without looking for null, unlike setup.
  std::function<void(const Scene&, const std::string& out)> check;  // files and stdout
  // How the program runs.
  rlim_t fileSizeLimit = RLIM_INFINITY;
  bool asNobody = false;             // user and group nobody (needs root)
  bool withoutUnnamedFiles = false;  // as on a file system without O_TMPFILE
  // Zero selects the plain run; another value switches the test to the traced path.
  int killedBy = 0;                  // a signal sent while it writes its temporary file
  // The file must hold kOld once the set-up is done, because the test compares it with that text
  // while the child is held.
  std::string killTarget = {};       // the file (relative) whose temporary that is
  // The file must exist after the set-up, since it is opened without O_CREAT. The test looks at
  // this field first, then at stdoutFull, then at stdoutReaderGone, and the first one set wins.
  std::string appendStdoutTo = {};   // standard output appends to this file of the scene
  bool stdoutFull = false;           // standard output is /dev/full
  bool killIgnored = false;          // the program starts with killedBy ignored
  bool stdoutReaderGone = false;     // standard output is a pipe nobody reads
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's sentence where
// it would otherwise dump bytes. The test names are bare numbers, so this is what tells a reader
// which row failed.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

// Only records the reason; the set-up that calls it carries on. For an ordinary user its chown
// calls then fail, which does not matter, because the test skips the row before starting a
// program.
void NeedRoot(Scene& s) {
  if (!IsRoot()) s.skip = "needs root (to act as another user)";
}

// Nothing but the named files stands in the scene's directory.
void ExpectOnly(const Scene& s, std::vector<std::string> names) {
  // The lists are compared position by position, so the names are put in order first and a row may
  // give them as it likes. A left-over temporary file shows up as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListDirectory(s.dir.path()), names);
}

// Returns the hand-written rows followed by those generated for signals. It runs while GoogleTest
// registers the tests, before a test body starts, so nothing here may depend on a scene: set-ups
// and checks are stored as lambdas, and whether a row can run is decided later, in the set-up.
std::vector<FileCase> Cases() {
  std::vector<FileCase> cases = {
      {"a symbolic link to a regular file is replaced through, its target atomically",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=link.json"},
       [](Scene& s) {
         WriteFile(s.File("real.json"), kOld);
         symlink("real.json", s.File("link.json").c_str());
       },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("real.json")), kDocument);
         // A rename onto link.json itself would also leave the right text readable under that
         // name, but would turn the link into a regular file and leave real.json old. Looking at
         // the link and its target separately tells the two apart.
         EXPECT_TRUE(StateOf(s.File("link.json")).link);
         EXPECT_EQ(LinkTarget(s.File("link.json")), "real.json");
         ExpectOnly(s, {"link.json", "real.json"});
       }},
      {"a symbolic link on a full disk (file size limit): its target keeps the old result",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=link.json"},
       [](Scene& s) {
         WriteFile(s.File("real.json"), kOld);
         symlink("real.json", s.File("link.json").c_str());
       },
       1,
       "cannot write result file \"link.json\": File too large\n",
       [](const Scene& s, const std::string&) {
         // The limit of 256 bytes lies below the 304 bytes of kDocument, so the write breaks off
         // partway. A target that had been truncated and written directly would now hold a piece
         // of the new document.
         EXPECT_EQ(ReadFile(s.File("real.json")), kOld);
         EXPECT_EQ(LinkTarget(s.File("link.json")), "real.json");
         ExpectOnly(s, {"link.json", "real.json"});
       },
       /*fileSizeLimit=*/256},
      {"a dangling link creates its target, and stays a link",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=link.json"},
       [](Scene& s) {
         // The directory exists but new.json does not, so the link dangles only in its last part.
         // The row with missing/new.json covers the other case, where the directory is absent too.
         mkdir(s.File("runs").c_str(), 0755);
         symlink("runs/new.json", s.File("link.json").c_str());
       },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("runs/new.json")), kDocument);
         EXPECT_EQ(LinkTarget(s.File("link.json")), "runs/new.json");
         // Lists the target's directory, since a temporary file left beside the target would not
         // show beside the link.
         EXPECT_EQ(ListDirectory(s.File("runs")), std::vector<std::string>{"new.json"});
       }},
      {"a chain of links, relative to each link's own directory",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=a.json"},
       [](Scene& s) {
         mkdir(s.File("d").c_str(), 0755);
         // The link a.json leads to d/b.json, whose text c.json is read from within d and so means
         // d/c.json. Resolved against the directory of the run it would mean a top-level c.json,
         // and d/c.json would keep its old text.
         symlink("d/b.json", s.File("a.json").c_str());
         symlink("c.json", s.File("d/b.json").c_str());
         WriteFile(s.File("d/c.json"), kOld);
       },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("d/c.json")), kDocument);
         EXPECT_EQ(ListDirectory(s.File("d")), (std::vector<std::string>{"b.json", "c.json"}));
       }},
      {"a dangling link into a missing directory: refused, nothing created",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=link.json"},
       [](Scene& s) { symlink("missing/new.json", s.File("link.json").c_str()); },
       1,
       "cannot write result file \"link.json\": No such file or directory\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {"link.json"}); }},
      {"--output=/dev/stdout appends to the log that standard output appends to",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=/dev/stdout"},
       [](Scene& s) { WriteFile(s.File("log.txt"), "earlier run\n"); },
       0,
       "",
       [](const Scene& s, const std::string&) {
         // The earlier line must still stand before the document: opening the path afresh and
         // truncating it would wipe the log.
         EXPECT_EQ(ReadFile(s.File("log.txt")), "earlier run\n" + kDocument);
         ExpectOnly(s, {"log.txt"});
       },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "log.txt"},
      {"--output=/proc/self/fd/1 is standard output too",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=/proc/self/fd/1"},
       [](Scene& s) { WriteFile(s.File("log.txt"), "earlier run\n"); },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("log.txt")), "earlier run\n" + kDocument);
       },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "log.txt"},
      {"--output=//dev/./fd/2 is standard error, spelled loosely",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=//dev/./fd/2"},
       nullptr,
       0,
       kDocument,
       [](const Scene& s, const std::string& out) {
         // The document is this row's expected standard error, so here it remains to show that
         // standard output got nothing and that no file was created in the scene.
         EXPECT_EQ(out, "");
         ExpectOnly(s, {});
       }},
      {"a link to /dev/stdout writes to standard output",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=out.json"},
       [](Scene& s) { symlink("/dev/stdout", s.File("out.json").c_str()); },
       0,
       "",
       [](const Scene& s, const std::string& out) {
         // The link is followed to the descriptor, so the text arrives in the captured output, and
         // out.json is still the only entry of the directory.
         EXPECT_EQ(out, kDocument);
         ExpectOnly(s, {"out.json"});
       }},
      {"a descriptor that is not open",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=/dev/fd/987"},
       nullptr,
       1,
       "cannot write result file \"/dev/fd/987\": Bad file descriptor\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {}); }},
      {"standard output on a full device: the console lines are lost, so status 1",
       Program::kQuorvin,
       {"--flagfile=" + kExampleFlags, "--output=r.json"},
       nullptr,
       1,
       "cannot write standard output: a write to it failed, so part of what the run printed "
       "is lost\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {"r.json"}); },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       /*stdoutFull=*/true},
      {"standard output a pipe whose reader is gone (| head): the document is written",
       Program::kQuorvin,
       {"--flagfile=" + kExampleFlags, "--output=r.json"},
       nullptr,
       1,
       "cannot write standard output: Broken pipe (its reader closed it before the run "
       "ended)\n",
       [](const Scene& s, const std::string&) {
         // Status 1 reports the lost console lines, yet the document must be there. Only its
         // opening is compared; 11 is the length of that text.
         EXPECT_EQ(ReadFile(s.File("r.json")).compare(0, 11, "{\"records\":"), 0);
         ExpectOnly(s, {"r.json"});
       },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       false,
       false,
       /*stdoutReaderGone=*/true},
      {"... and the report's summary: the page is written",
       Program::kReport,
       {"--flagfile=" + kExampleFlags, "--report=r.html"},
       nullptr,
       1,
       "cannot write standard output: Broken pipe (its reader closed it before the run "
       "ended)\n",
       [](const Scene& s, const std::string&) {
         // The same for the page, whose opening has 15 characters.
         EXPECT_EQ(ReadFile(s.File("r.html")).compare(0, 15, "<!DOCTYPE html>"), 0);
         ExpectOnly(s, {"r.html"});
       },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       false,
       false,
       /*stdoutReaderGone=*/true},
      {"the document to standard output on a full device",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=/dev/stdout"},
       nullptr,
       1,
       "cannot write result file \"/dev/stdout\": No space left on device\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {}); },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       /*stdoutFull=*/true},
      {"the empty-input message on a full device: status 255 still, and a line on stderr",
       Program::kQuorvin,
       {},
       nullptr,
       255,
       "cannot write standard output: a write to it failed, so part of what the run printed "
       "is lost\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {}); },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       /*stdoutFull=*/true},
      {"a small file system fills up: the old result survives, nothing is left behind",
       Program::kQuorvin,
       {"--flagfile=" + ManyPointsFlagFile(), "--output=full/output.json"},
       [](Scene& s) {
         // Each obstacle returns at once, so that the old result is not written into a plain
         // directory that would not fill up.
         if (!IsRoot()) {
           s.skip = "needs root to mount a tmpfs";
           return;
         }
         // Owned by the scene and not by this lambda, so the mount outlasts the set-up and is
         // still there when the check reads from it.
         s.small = std::make_unique<SmallFileSystem>(s.File("full"));
         if (!s.small->mounted()) {
           s.skip = "cannot mount a tmpfs here";
           return;
         }
         // Written after the mount, because a file put there earlier would be hidden beneath the
         // tmpfs.
         WriteFile(s.File("full/output.json"), kOld);
       },
       1,
       "cannot write result file \"full/output.json\": No space left on device\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("full/output.json")), kOld);
         EXPECT_EQ(ListDirectory(s.File("full")), std::vector<std::string>{"output.json"});
       }},
      {"a writable file in a directory the user may not write: written in place, said so",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=shared/output.json"},
       [](Scene& s) {
         NeedRoot(s);
         // The directory belongs to root with mode 0755, so nobody cannot create a file in it,
         // while the result file inside is handed to nobody and can be written.
         mkdir(s.File("shared").c_str(), 0755);
         // The old file is longer than the new document, 1,016 bytes against 304. A write in place
         // that did not cut the file to its new length would leave spaces at the end and fail the
         // comparison.
         WriteFile(s.File("shared/output.json"), kOld + std::string(1000, ' '));
         chown(s.File("shared/output.json").c_str(), kNobody, kNogroup);
         chmod(s.File("shared/output.json").c_str(), 0644);
       },
       0,
       "warning: result file \"shared/output.json\" is written in place, not atomically: no "
       "temporary file can be put beside it (Permission denied)\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("shared/output.json")), kDocument);
         // Written in place, the file is still the same one, so its owner and mode have to be
         // those of the set-up.
         const FileState state = StateOf(s.File("shared/output.json"));
         EXPECT_EQ(state.uid, kNobody);
         EXPECT_EQ(state.mode, 0644u);
         EXPECT_EQ(ListDirectory(s.File("shared")), std::vector<std::string>{"output.json"});
       },
       RLIM_INFINITY,
       /*asNobody=*/true},
      {"a file the user may not write is refused and left as it was",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=output.json"},
       [](Scene& s) {
         NeedRoot(s);
         // With the directory its own, nobody could put a temporary file there and rename it over
         // output.json. The refusal must therefore come from the permissions of the file, which
         // belongs to root and is 0644.
         chown(s.dir.path().c_str(), kNobody, kNogroup);
         WriteFile(s.File("output.json"), kOld);
         chmod(s.File("output.json").c_str(), 0644);
       },
       1,
       "cannot write result file \"output.json\": Permission denied\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("output.json")), kOld);
         ExpectOnly(s, {"output.json"});
       },
       RLIM_INFINITY,
       /*asNobody=*/true},
      {"another user's file in a sticky directory: written in place, said so",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=output.json"},
       [](Scene& s) {
         NeedRoot(s);
         // In a sticky directory users may create files, but only the owner of a file, the owner
         // of the directory or root may rename over it. Nobody is neither owner here, so the file
         // cannot be replaced, while its mode 0666 still allows writing into it.
         chmod(s.dir.path().c_str(), 01777);
         WriteFile(s.File("output.json"), kOld);
         chmod(s.File("output.json").c_str(), 0666);
       },
       0,
       "warning: result file \"output.json\" is written in place, not atomically: no temporary "
       "file can be put beside it (Operation not permitted)\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("output.json")), kDocument);
         // The owner is still root, which shows that the old file was written into and not
         // exchanged for one made by nobody.
         EXPECT_EQ(StateOf(s.File("output.json")).uid, 0u);
         ExpectOnly(s, {"output.json"});
       },
       RLIM_INFINITY,
       /*asNobody=*/true},
      {"replacing another user's file as root keeps its owner, group and mode",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=output.json"},
       [](Scene& s) {
         NeedRoot(s);
         WriteFile(s.File("output.json"), kOld);
         // Owner, group and mode all differ from what root would normally give a new file, so the
         // check can tell kept attributes from default ones.
         chown(s.File("output.json").c_str(), kNobody, kNogroup);
         chmod(s.File("output.json").c_str(), 0640);
       },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("output.json")), kDocument);
         const FileState state = StateOf(s.File("output.json"));
         EXPECT_EQ(state.uid, kNobody);
         EXPECT_EQ(state.gid, kNogroup);
         EXPECT_EQ(state.mode, 0640u);
         ExpectOnly(s, {"output.json"});
       }},
      {"without unnamed temporary files the named one is gone after a full disk",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=output.json"},
       [](Scene& s) { WriteFile(s.File("output.json"), kOld); },
       1,
       "cannot write result file \"output.json\": File too large\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("output.json")), kOld);
         // A named temporary file is an entry of the directory from the moment it is created, so a
         // single name in the listing shows that it was removed after the failed write.
         ExpectOnly(s, {"output.json"});
       },
       /*fileSizeLimit=*/256,
       false,
       /*withoutUnnamedFiles=*/true},
      {"without unnamed temporary files a result is still written whole",
       Program::kQuorvin,
       {kGauss, kLonlat, "--output=output.json"},
       [](Scene& s) { WriteFile(s.File("output.json"), kOld); },
       0,
       "",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("output.json")), kDocument);
         ExpectOnly(s, {"output.json"});
       },
       RLIM_INFINITY,
       false,
       /*withoutUnnamedFiles=*/true},

      // quorvin-report
      {"quorvin-report --report=/dev/stdout: the page alone on standard output, the "
       "summary on standard error",
       Program::kReport,
       {"--flagfile=" + kExampleFlags, "--report=/dev/stdout"},
       nullptr,
       0,
       "points: 8\n"
       "horizontal fit: scale -0.085 ppm, rotation 0\xc2\xb0"
       "00'00.076\"\n"
       "horizontal residuals: RMS 0.0030 m, largest 0.0045 m at \"GP07\"\n"
       "horizontal s0: 0.0024 m, 12 degrees of freedom\n"
       "horizontal precision: \xcf\x83 shift east 0.0009 m, \xcf\x83 shift north 0.0009 m, "
       "\xcf\x83 scale 0.330 ppm, \xcf\x83 rotation 0.068\"\n"
       "horizontal checks: RMS 0.0041 m, largest 0.0060 m at \"GP07\", tolerance 0.0200 m\n"
       "height fit: inclined plane, slope east 20.533 ppm, slope north -15.029 ppm\n"
       "height residuals: RMS 0.0053 m, largest 0.0137 m at \"name2\"\n"
       "height s0: 0.0067 m, 5 degrees of freedom\n"
       "height precision: \xcf\x83 shift 0.0024 m, \xcf\x83 slope east 1.278 ppm, \xcf\x83 slope "
       "north 1.397 ppm\n"
       "height checks: RMS 0.0075 m, largest 0.0161 m at \"name2\", tolerance 0.0300 m\n"
       "suspects: none\n"
       "gate horizontal checks: pass, largest 0.0060 m at \"GP07\", tolerance 0.0200 m\n"
       "gate height checks: pass, largest 0.0161 m at \"name2\", tolerance 0.0300 m\n"
       "gate scale: pass, 0.085 ppm from 1, limit 100 ppm\n"
       "gate slope: pass, 25.445 ppm, limit 100 ppm\n"
       "report: /dev/stdout\n",
       [](const Scene& s, const std::string& out) {
         // The page must begin with its doctype, end with the closing tag and a newline (8
         // characters) and hold no line of the summary, so that a redirected page can be used as
         // it is.
         EXPECT_EQ(out.compare(0, 15, "<!DOCTYPE html>"), 0);
         EXPECT_EQ(out.compare(out.size() - 8, 8, "</html>\n"), 0);
         EXPECT_EQ(out.find("points: 8"), std::string::npos);
         ExpectOnly(s, {});
       }},
      {"quorvin-report through a symbolic link on a full disk: the old report survives",
       Program::kReport,
       {"--flagfile=" + kExampleFlags, "--report=link.html"},
       [](Scene& s) {
         // The target is again reached through a link. The limit of 1000 bytes leaves room for the
         // old text but not for a whole page.
         WriteFile(s.File("real.html"), "old report\n");
         symlink("real.html", s.File("link.html").c_str());
       },
       1,
       "cannot write report file \"link.html\": File too large\n",
       [](const Scene& s, const std::string&) {
         EXPECT_EQ(ReadFile(s.File("real.html")), "old report\n");
         ExpectOnly(s, {"link.html", "real.html"});
       },
       /*fileSizeLimit=*/1000},
      {"quorvin-report with standard output on a full device",
       Program::kReport,
       {"--flagfile=" + kExampleFlags},
       nullptr,
       1,
       "cannot write standard output: No space left on device\n",
       [](const Scene& s, const std::string&) { ExpectOnly(s, {"report.html"}); },
       RLIM_INFINITY,
       false,
       false,
       0,
       "",
       "",
       /*stdoutFull=*/true},
      {"quorvin-report in a directory the user may not write: written in place, said so",
       Program::kReport,
       {"--flagfile=" + kExampleFlags, "--report=shared/r.html"},
       [](Scene& s) {
         NeedRoot(s);
         // The same arrangement as for the result file: root's directory refuses a temporary file,
         // and nobody owns the report in it.
         mkdir(s.File("shared").c_str(), 0755);
         WriteFile(s.File("shared/r.html"), "old report\n");
         chown(s.File("shared/r.html").c_str(), kNobody, kNogroup);
       },
       0,
       "warning: report file \"shared/r.html\" is written in place, not atomically: no "
       "temporary file can be put beside it (Permission denied)\n",
       [](const Scene& s, const std::string& out) {
         EXPECT_EQ(ReadFile(s.File("shared/r.html")).compare(0, 15, "<!DOCTYPE html>"), 0);
         // The warning goes to standard error and the summary stays on standard output, because
         // the page has a file of its own.
         EXPECT_NE(out.find("report: shared/r.html\n"), std::string::npos);
       },
       RLIM_INFINITY,
       /*asNobody=*/true},
      {"replacing another user's report as root keeps its owner, group and mode",
       Program::kReport,
       {"--flagfile=" + kExampleFlags},
       [](Scene& s) {
         NeedRoot(s);
         WriteFile(s.File("report.html"), "old report\n");
         chown(s.File("report.html").c_str(), kNobody, kNogroup);
         // An unusual mode on purpose, open to others but not to the group, so it is unlikely to
         // come from a umask.
         chmod(s.File("report.html").c_str(), 0604);
       },
       0,
       "",
       [](const Scene& s, const std::string&) {
         const FileState state = StateOf(s.File("report.html"));
         EXPECT_EQ(state.uid, kNobody);
         EXPECT_EQ(state.gid, kNogroup);
         EXPECT_EQ(state.mode, 0604u);
         ExpectOnly(s, {"report.html"});
       }},
  };

  // Kills in the middle of the write: the old file survives whole and no
  // temporary file is left. With unnamed temporary files even SIGKILL leaves
  // nothing; a named one is removed on SIGINT, SIGTERM and SIGHUP.
  struct Kill {
    int signal;
    const char* name;
  };
  // Four signals, two kinds of temporary file and two programs would make 16 rows; leaving out
  // SIGKILL with a named file takes away 2, so 14 are added.
  for (const Kill kill : {Kill{SIGTERM, "SIGTERM"}, Kill{SIGINT, "SIGINT"}, Kill{SIGHUP, "SIGHUP"},
                          Kill{SIGKILL, "SIGKILL"}}) {
    for (const bool named : {false, true}) {
      if (named && kill.signal == SIGKILL) continue;  // nothing can remove it then
      for (const Program program : {Program::kQuorvin, Program::kReport}) {
        const bool quorvin = program == Program::kQuorvin;
        // Captured by value in the lambdas below, because this string is gone long before the
        // tests run them.
        const std::string file = quorvin ? "output.json" : "report.html";
        // The status 0 here is a placeholder: a row whose child dies by the signal has its signal
        // compared instead. The title stays empty until the parts of the name are put together
        // below.
        FileCase c = {"",
                      program,
                      {"--flagfile=" + ManyPointsFlagFile(),
                       quorvin ? "--output=output.json" : "--report=report.html"},
                      [file](Scene& s) { WriteFile(s.File(file), kOld); },
                      0,
                      "",
                      [file](const Scene& s, const std::string&) {
                        EXPECT_EQ(ReadFile(s.File(file)), kOld);
                        ExpectOnly(s, {file});
                      }};
        c.withoutUnnamedFiles = named;
        // This also puts the row on the traced path, where the test stops the child at its write
        // before sending the signal.
        c.killedBy = kill.signal;
        c.killTarget = file;
        c.what = std::string(quorvin ? "Quorvin" : "quorvin-report") + " killed by " + kill.name +
                 " mid-write (" + (named ? "named" : "unnamed") + " temporary file)";
        cases.push_back(c);
      }
    }
  }
  // A signal the program was told to ignore (SIGHUP under nohup) changes
  // nothing: the write goes on and the new file replaces the old one.
  for (const bool named : {false, true}) {
    for (const Program program : {Program::kQuorvin, Program::kReport}) {
      const bool quorvin = program == Program::kQuorvin;
      const std::string file = quorvin ? "output.json" : "report.html";
      // Here the status 0 does count: the run must finish as if no signal had come.
      FileCase c = {"",
                    program,
                    {"--flagfile=" + ManyPointsFlagFile(),
                     quorvin ? "--output=output.json" : "--report=report.html"},
                    [file](Scene& s) { WriteFile(s.File(file), kOld); },
                    0,
                    "",
                    [file, quorvin](const Scene& s, const std::string&) {
                      const std::string written = ReadFile(s.File(file));
                      // The large document is not compared whole. Its opening, 11 characters for
                      // the document and 15 for the page, is enough to tell the new file from the
                      // old one.
                      EXPECT_EQ(written.compare(0, quorvin ? 11 : 15,
                                                quorvin ? "{\"records\":" : "<!DOCTYPE html>"),
                                0);
                      ExpectOnly(s, {file});
                    }};
      c.withoutUnnamedFiles = named;
      c.killedBy = SIGHUP;
      // Makes the test start the child with the signal already ignored and then expect an ordinary
      // end.
      c.killIgnored = true;
      c.killTarget = file;
      c.what = std::string(quorvin ? "Quorvin" : "quorvin-report") +
               " sent a SIGHUP it ignores mid-write (" + (named ? "named" : "unnamed") +
               " temporary file): the new file stands";
      cases.push_back(c);
    }
  }
  return cases;
}

class NothingLost : public testing::TestWithParam<FileCase> {};

// Takes one row from its set-up to its verdict. The steps depend on each other: the set-up may ask
// for a skip, the streams must be open before the launch, and the output is read only after the
// child has ended.
TEST_P(NothingLost, EndsAsStated) {
  const FileCase& c = GetParam();
  Scene scene;
  chmod(scene.dir.path().c_str(), 0755);  // other users may reach it
  if (c.setup) c.setup(scene);
  // Read after the set-up, since only the set-up fills it.
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  // Covers a row that runs as nobody but whose set-up does not ask for root itself.
  if (c.asNobody && !IsRoot()) GTEST_SKIP() << "needs root to run as nobody";

  const std::string binary = c.program == Program::kQuorvin ? kQuorvin : kReport;
  ProgramLaunch launch;
  // nobody may not reach the build tree (nor the sample's flag file in the
  // source tree): it runs copies every user can reach.
  launch.program = c.asNobody ? CopyForEveryone(binary) : binary;
  launch.argv = {c.program == Program::kQuorvin ? "Quorvin" : "quorvin-report"};
  for (const std::string& arg : c.args) {
    const std::string flagfile = "--flagfile=" + kExampleFlags;
    // Only the argument that names the sample's flag file is exchanged, and only when it matches
    // as a whole; the others reach the program as the row gives them.
    launch.argv.push_back(
        c.asNobody && arg == flagfile ? "--flagfile=" + CopyForEveryone(kExampleFlags) : arg);
  }
  launch.cwd = scene.dir.path();
  launch.fileSizeLimit = c.fileSizeLimit;
  launch.withoutUnnamedFiles = c.withoutUnnamedFiles;
  // Without this the ids keep the defaults of ProgramLaunch.
  if (c.asNobody) {
    launch.uid = kNobody;
    launch.gid = kNogroup;
  }

  // Kept outside the scene, so the captured streams do not appear when a row lists its directory.
  TempDir capture;
  const int err = open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int out = -1;
  if (!c.appendStdoutTo.empty()) {
    // O_APPEND makes each write land at the end of the log, as with a shell's >> redirection, so
    // the earlier line is not overwritten.
    out = open(scene.File(c.appendStdoutTo).c_str(), O_WRONLY | O_APPEND);
  } else if (c.stdoutFull) {
    out = open("/dev/full", O_WRONLY);
  } else if (c.stdoutReaderGone) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The reading end is closed before the child starts, so its first write already finds no
    // reader and the result does not depend on timing.
    close(ends[0]);
    out = ends[1];
  } else {
    out = open(capture.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  launch.out = out;
  launch.err = err;

  // The plain path: run to the end, then compare the exit status.
  if (c.killedBy == 0) {
    const int status = WaitForProgram(StartProgram(launch));
    close(out);
    close(err);
    EXPECT_EQ(status, c.expectedStatus);
  } else {
    // The traced path: the child is stopped at a known point, so the signal falls inside the write
    // however fast the machine is.
    launch.traced = true;
    if (c.killIgnored) launch.ignoredSignals = {c.killedBy};
    const pid_t pid = StartProgram(launch);
    int status = 0;
    // False means that the child ended before it wrote to a temporary file, with its exit status
    // left in status.
    const bool caught = RunUntilWritingTemporary(pid, scene.File(c.killTarget), &status);
    if (!caught) {
      close(out);
      close(err);
      // Status 126 is taken to mean that tracing could not be set up, which skips the row. With
      // another status the program ran but did not write as expected, and that is a failure.
      if (status == 126) GTEST_SKIP() << "cannot trace or filter the child here";
      FAIL() << "the run ended (status " << status << ") without writing a temporary file";
    }
    // Held at its first write to the temporary file, the old file is whole.
    EXPECT_EQ(ReadFile(scene.File(c.killTarget)), kOld);
    // Sent while the child is still held. Letting it go first would give the write time to finish
    // before the signal arrived.
    kill(pid, c.killedBy);
    Detach(pid);
    const int signal = WaitForSignal(pid, &status);
    close(out);
    close(err);
    if (c.killIgnored) {
      // Zero stands for an end without a signal, so the exit status is meaningful and is compared
      // as well.
      EXPECT_EQ(signal, 0);
      EXPECT_EQ(status, c.expectedStatus);
    } else {
      EXPECT_EQ(signal, c.killedBy) << "exit status " << status;
    }
  }
  // Compared exactly, so an unexpected warning fails the row even when the files are right.
  EXPECT_EQ(ReadFile(capture.File("err")), c.expectedErr);
  // When standard output went to a log in the scene there is no captured text; the check gets an
  // empty string and reads the log itself.
  c.check(scene, c.appendStdoutTo.empty() ? ReadFile(capture.File("out")) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Table, NothingLost, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FileCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the row's sentence cannot serve as one. The numbers follow
                           // the order of the table, and a row inserted early renumbers those
                           // after it.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace

namespace {

// text with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // If the text is not found, a failure is recorded and the input comes back unchanged, so the
  // caller's comparison can still run and show both sides.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// "-" names standard output wherever a file is written: the document or the
// saved calibration then stands alone on standard output, byte for byte the
// file it would have written, and what the run prints goes to standard
// error; the report's page and its calibration file cannot both go there.
TEST(StandardOutputDash, TheFileAloneGoesToStandardOutput) {
  TempDir dir;
  // The run with a named file comes first: it leaves doc.json and the messages against which the
  // run with "-" is measured.
  const ProgramResult file = RunProgram(
      kQuorvin, {"Quorvin", "--flagfile=" + kExampleFlags, "--output=doc.json"}, dir.path());
  const ProgramResult dash =
      RunProgram(kQuorvin, {"Quorvin", "--flagfile=" + kExampleFlags, "--output=-"}, dir.path());
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, ReadFile(dir.File("doc.json")));
  // With a file the messages are spread over both streams; with "-" they share standard error, so
  // it must equal the two joined, output first.
  EXPECT_EQ(dash.err, file.out + file.err);

  const ProgramResult saved = RunProgram(
      kReport, {"quorvin-report", "--flagfile=" + kExampleFlags, "--save=site.json"}, dir.path());
  const ProgramResult savedDash = RunProgram(
      kReport, {"quorvin-report", "--flagfile=" + kExampleFlags, "--save=-"}, dir.path());
  EXPECT_EQ(savedDash.status, 0);
  EXPECT_EQ(savedDash.out, ReadFile(dir.File("site.json")));
  // The one permitted difference is the name in the "saved:" line, where "-" is reported as
  // /dev/stdout.
  EXPECT_EQ(savedDash.err, Replaced(saved.out, "saved: site.json", "saved: /dev/stdout"));

  // Two files on one stream could not be told apart, so the run must end with status 1 and leave
  // standard output empty.
  const ProgramResult both = RunProgram(
      kReport, {"quorvin-report", "--flagfile=" + kExampleFlags, "--save=-", "--report=-"},
      dir.path());
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err,
            "--report and --save both name standard output: it can hold only one of "
            "them; nothing written\n");
  EXPECT_EQ(both.out, "");
  // The refused run added nothing. Here doc.json comes from the first run and site.json from the
  // first --save; report.html is the page under its default name, from the --save runs that give
  // no --report.
  EXPECT_EQ(ListDirectory(dir.path()),
            (std::vector<std::string>{"doc.json", "report.html", "site.json"}));
}

}  // namespace
