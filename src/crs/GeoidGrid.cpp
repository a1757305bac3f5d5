/*
 * Finds a geoid grid, records its identity and reads undulations from it through PROJ. Opening
 * goes from name to real path, then to a check for a regular file, a SHA-256 and a PROJ operation,
 * and the caller's model is filled only when all of them succeed. The reader keeps a pool of
 * operations behind a mutex: a call takes one out, transforms without holding the lock and puts it
 * back, so several threads can ask at once. OpenDesignGeoid reopens the grid of a saved design and
 * compares its hash.
 */
#include "crs/GeoidGrid.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "crs/ProjLibrary.h"
#include "text/Quoting.h"
#include "text/Sha256.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// One PROJ context with the vgridshift operation that reads the grid: used
// by one thread at a time.
struct GridShift {
  // Declared before operation because members are destroyed in reverse order, and a PROJ object
  // must go before its context.
  ProjContext context;
  ProjObject operation;
  // PROJ holds this string's address, so a GridShift stays where it was allocated and only the
  // pointer to it is moved.
  std::string lastMessage;
};

// The vgridshift operation of the grid at path, whose forward step adds the
// undulation to the height (+multiplier=1). Nothing, with *error, when PROJ
// does not take the grid.
std::unique_ptr<GridShift> OpenShift(const std::string& path, std::string* error) {
  auto shift = std::make_unique<GridShift>();
  shift->context.reset(Proj().proj_context_create());
  if (!shift->context) {
    *error = Msg("cannot start PROJ").Translated();
    return nullptr;
  }
  Proj().proj_log_func(shift->context.get(), &shift->lastMessage, KeepLastProjMessage);
  // Keeps PROJ from fetching grid data over the network, so only local files are read.
  Proj().proj_context_set_enable_network(shift->context.get(), 0);
  // Must outlive the creation call, since argv points into it.
  const std::string grids = "grids=" + path;
  const char* argv[] = {"proj=vgridshift", grids.c_str(), "multiplier=1"};
  shift->operation.reset(
      Proj().proj_create_argv(shift->context.get(), 3, const_cast<char**>(argv)));
  if (!shift->operation) {
    // The logged message is preferred as the reason; PROJ's general text for the error number
    // serves when nothing was logged.
    const int code = Proj().proj_context_errno(shift->context.get());
    const char* reason = Proj().proj_context_errno_string(shift->context.get(), code);
    *error = Msg("PROJ does not read it as a vertical grid ({reason})")
                 .With("reason", shift->lastMessage.empty()
                                     ? std::string(reason != nullptr ? reason : "")
                                     : shift->lastMessage)
                 .Translated();
    return nullptr;
  }
  return shift;
}

// A grid read through PROJ: a pool of operations, one per thread that asks
// at once, each on its own PROJ context (PROJ's objects are not to be used
// by two threads at a time).
class ProjGeoidGrid : public GeoidGrid {
 public:
  ProjGeoidGrid(std::string path, std::unique_ptr<GridShift> first) : path_(std::move(path)) {
    free_.push_back(std::move(first));
  }

  // Transforms a point of height 0, so the height that comes out is the undulation itself: where
  // the geoid lies 30 m below the ellipsoid, 0 becomes -30. *undulation is written only when the
  // result is true.
  bool Undulation(double longitude, double latitude, double* undulation) const override {
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) return false;
    std::unique_ptr<GridShift> shift = Take();
    if (!shift) return false;
    PJ_COORD in;
    in.xyzt.x = longitude * kRadiansPerDegree;
    in.xyzt.y = latitude * kRadiansPerDegree;
    in.xyzt.z = 0.0;
    // HUGE_VAL is PROJ's mark for a coordinate without a time.
    in.xyzt.t = HUGE_VAL;
    const PJ_COORD out = Proj().proj_trans(shift->operation.get(), PJ_FWD, in);
    const bool covered = Proj().proj_errno(shift->operation.get()) == 0 &&
                         std::isfinite(out.xyzt.z) && out.xyzt.z != HUGE_VAL;
    // The error number stays with the operation and would make the next point look uncovered. It
    // is reset before Give, after which another thread may already hold the operation.
    Proj().proj_errno_reset(shift->operation.get());
    Give(std::move(shift));
    if (!covered) return false;
    *undulation = out.xyzt.z;
    return true;
  }

 private:
  // Reuses a free operation or opens another one. The inner block releases the lock before
  // OpenShift, so a slow opening does not hold up other threads. The pool thus grows to the
  // largest number of simultaneous callers.
  std::unique_ptr<GridShift> Take() const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<GridShift> shift = std::move(free_.back());
        free_.pop_back();
        return shift;
      }
    }
    std::string error;
    return OpenShift(path_, &error);
  }
  void Give(std::unique_ptr<GridShift> shift) const {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(shift));
  }

  std::string path_;
  // Mutable, as is the pool, because Undulation is const and still has to take operations and
  // return them.
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<GridShift>> free_;
};

std::string Quoted(const std::string& text) { return JsonQuoted(text); }

// "--geoid: PROBLEM", in the messages' language.
std::string Flag(const std::string& problem) {
  return Msg("{flag}: {problem}").With("flag", "--geoid").With("problem", problem).Translated();
}

}  // namespace

bool FindGeoidGrid(const std::string& text, std::string* path, std::string* error) {
  // A slash marks a path, which needs no PROJ; a bare name is looked up in PROJ's search path.
  if (text.find('/') != std::string::npos) {
    // With a null buffer realpath allocates the result, which is copied into *path before it is
    // freed.
    char* real = ::realpath(text.c_str(), nullptr);
    if (real == nullptr) {
      *error = Msg("cannot open the grid {grid}: {error}")
                   .With("grid", Quoted(text))
                   .With("error", SystemErrorText(errno))
                   .Translated();
      return false;
    }
    *path = real;
    std::free(real);
    return true;
  }
  if (!Proj().loaded) {
    *error = Msg("cannot find the grid {grid}: {failure}")
                 .With("grid", Quoted(text))
                 .With("failure", Proj().failure)
                 .Translated();
    return false;
  }
  const PJ_GRID_INFO info = Proj().proj_grid_info(text.c_str());
  // Bounded by the array, so the read stays inside it even without a terminator.
  const std::size_t length = strnlen(info.filename, sizeof info.filename);
  if (length == 0) {
    *error = Msg("no grid {grid} is in PROJ's search path (PROJ_DATA, PROJ's user and installed "
                 "data directories; Debian's proj-data holds egm96_15.gtx): give its path, as "
                 "./{name}")
                 .With("grid", Quoted(text))
                 .With("name", text)
                 .Translated();
    return false;
  }
  // A text that fills the array may have been cut short and could name another file, so it is
  // refused.
  if (length + 1 >= sizeof info.filename) {
    *error = Msg("the grid {grid} is found at a path too long for PROJ to report ({bytes} bytes "
                 "at most): give its path")
                 .With("grid", Quoted(text))
                 .With("bytes", std::to_string(sizeof info.filename - 1))
                 .Translated();
    return false;
  }
  // PROJ also finds a name in the working directory, and then gives it as
  // it stands.
  const std::string found(info.filename, length);
  char* real = ::realpath(found.c_str(), nullptr);
  *path = real != nullptr ? std::string(real) : found;
  // free accepts the null pointer left when realpath failed and the name was kept as found.
  std::free(real);
  return true;
}

bool OpenGeoidGrid(const std::string& text, GeoidModel* geoid, std::string* error) {
  std::string problem;
  if (OpenGeoidGridAsGiven(text, geoid, &problem)) return true;
  *error = Flag(problem);
  return false;
}

bool OpenGeoidGridAsGiven(const std::string& text, GeoidModel* geoid, std::string* error) {
  std::string path, problem;
  if (text.empty()) {
    *error = Tr("give a grid's name or path");
    return false;
  }
  if (!FindGeoidGrid(text, &path, error)) return false;
  // A directory, a device or a FIFO would be read without end, or not at all.
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    *error =
        Msg("{path} is not a regular file, so no grid").With("path", Quoted(path)).Translated();
    return false;
  }
  GeoidModel opened;
  opened.grid = text;
  opened.path = path;
  if (!Sha256OfFile(path, &opened.sha256, &opened.bytes, error)) return false;
  // Needed here as well, because a text with a slash passes FindGeoidGrid without PROJ being
  // loaded.
  if (!Proj().loaded) {
    *error = Msg("cannot read the grid {grid}: {failure}")
                 .With("grid", Quoted(text))
                 .With("failure", Proj().failure)
                 .Translated();
    return false;
  }
  std::unique_ptr<GridShift> shift = OpenShift(path, &problem);
  if (!shift) {
    *error =
        Msg("{path}: {problem}").With("path", Quoted(path)).With("problem", problem).Translated();
    return false;
  }
  // The operation just opened becomes the first in the pool. Copies of the model share the reader
  // through the shared pointer.
  opened.reader = std::make_shared<const ProjGeoidGrid>(path, std::move(shift));
  *geoid = std::move(opened);
  return true;
}

bool OpenDesignGeoid(CalibrationDesign* design, std::string* error) {
  // Nothing to do for a design without a geoid or with one already open, so calling this again is
  // harmless.
  if (!design->geoid || design->geoid->reader) return true;
  const GeoidModel saved = *design->geoid;
  GeoidModel opened;
  // Searches by the text first given, not by the saved path, so the grid may lie elsewhere on this
  // machine. The hash below then decides whether it is the same file.
  if (!OpenGeoidGrid(saved.grid, &opened, error)) return false;
  // A design saved without a hash accepts whatever grid is found.
  if (!saved.sha256.empty() && opened.sha256 != saved.sha256) {
    *error = Msg("--geoid: the grid {grid} found at {path} has SHA-256 {found}, not the "
                 "{saved} of the grid the calibration was made with")
                 .With("grid", Quoted(saved.grid))
                 .With("path", Quoted(opened.path))
                 .With("found", opened.sha256)
                 .With("saved", saved.sha256)
                 .Translated();
    return false;
  }
  design->geoid = std::move(opened);
  return true;
}

}  // namespace quorvin
