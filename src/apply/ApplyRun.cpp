#include "apply/ApplyRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "apply/CalibrationSource.h"
#include "apply/CalibrationSource.h"
#include "apply/CoordinateText.h"
#include "apply/PointConversion.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "text/Format.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

constexpr int kMaxThreads = 256;
// Input bytes in flight over all blocks, when the block size is chosen.
constexpr std::size_t kBytesInFlight = 8 << 20;
constexpr std::size_t kMinBlockBytes = 64 << 10;
constexpr std::size_t kMaxBlockBytes = 1 << 20;

void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Metres(double value) { return FixedOrNull(value, 3); }

// ---------------------------------------------------------------- output

// Where the converted lines go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const std::string& text, std::string* failure) = 0;
  virtual bool Commit(std::string* failure) = 0;
};

// A file replaced at the end, so that a failed run leaves the old one.
class FileSink : public Sink {
 public:
  bool Open(const std::string& path, std::string* failure) {
    return file_.Open(path, failure, "output file");
  }
  bool Write(const std::string& text, std::string* failure) override {
    return file_.Write(text.data(), text.size(), failure);
  }
  bool Commit(std::string* failure) override { return file_.Commit(failure); }

 private:
  FileReplacement file_;
};

int WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Standard output, as the lines come.
class StandardOutputSink : public Sink {
 public:
  bool Write(const std::string& text, std::string* failure) override {
    const int error = WriteAllTo(STDOUT_FILENO, text.data(), text.size());
    if (error == 0) return true;
    *failure = std::string("cannot write standard output: ") + std::strerror(error);
    return false;
  }
  bool Commit(std::string*) override { return true; }
};

// Standard output, held in a temporary file until the run has succeeded
// (for --outside=refuse, which must refuse before anything is written).
class HeldStandardOutputSink : public Sink {
 public:
  ~HeldStandardOutputSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool Open(std::string* failure) {
    file_ = std::tmpfile();
    if (file_ != nullptr) return true;
    *failure = std::string("cannot create a temporary file for standard output: ") +
               std::strerror(errno);
    return false;
  }
  bool Write(const std::string& text, std::string* failure) override {
    if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return true;
    *failure = std::string("cannot write the temporary file for standard output: ") +
               std::strerror(errno);
    return false;
  }
  bool Commit(std::string* failure) override {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      *failure = std::string("cannot read back the temporary file for standard output: ") +
                 std::strerror(errno);
      return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
      if (n == 0) break;
      const int error = WriteAllTo(STDOUT_FILENO, buffer.data(), n);
      if (error != 0) {
        *failure = std::string("cannot write standard output: ") + std::strerror(error);
        return false;
      }
    }
    if (std::ferror(file_)) {
      *failure = std::string("cannot read back the temporary file for standard output: ") +
                 std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
};

// ----------------------------------------------------------------- input

// Reads the input in blocks of whole lines.
class InputReader {
 public:
  InputReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  // The next block: at least `bytes` bytes of whole lines (the last line of
  // the input may lack its LF), fewer only at the end. False with *error on a
  // read failure or an overlong line; an empty block means the end.
  bool Next(std::size_t bytes, std::size_t firstLine, std::string* block,
            std::string* error) {
    // The block keeps its buffer from one use to the next.
    block->assign(carry_);
    carry_.clear();
    for (;;) {
      while (!end_ && block->size() < bytes) {
        const std::size_t have = block->size();
        block->resize(std::max(bytes, have + (64 << 10)));
        ssize_t n;
        do {
          n = ::read(fd_, &(*block)[have], block->size() - have);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          block->resize(have);
          *error = "cannot read input \"" + name_ + "\": " + std::strerror(errno);
          return false;
        }
        block->resize(have + static_cast<std::size_t>(n));
        if (n == 0) end_ = true;
      }
      const std::size_t lastNewline = block->rfind('\n');
      if (lastNewline != std::string::npos || end_) {
        if (lastNewline != std::string::npos) {
          carry_.assign(*block, lastNewline + 1, std::string::npos);
          block->resize(lastNewline + 1);
        }
        // Only a block grown past the limit can hold an overlong line.
        if (block->size() > kMaxLineBytes) {
          std::size_t start = 0, line = firstLine;
          while (start < block->size()) {
            std::size_t end = block->find('\n', start);
            if (end == std::string::npos) end = block->size();
            if (end - start > kMaxLineBytes) {
              *error = name_ + ":" + std::to_string(line) + ": the line is longer than " +
                       std::to_string(kMaxLineBytes) + " bytes";
              return false;
            }
            start = end + 1;
            ++line;
          }
        }
        return true;
      }
      if (block->size() > kMaxLineBytes) {
        *error = name_ + ":" + std::to_string(firstLine) + ": the line is longer than " +
                 std::to_string(kMaxLineBytes) + " bytes";
        return false;
      }
      bytes = block->size() + bytes;  // a long line: read on
    }
  }

 private:
  int fd_;
  std::string name_;
  std::string carry_;
  bool end_ = false;
};

// ---------------------------------------------------------------- blocks

struct Job {
  std::string input;
  std::size_t firstLine = 0;
  ConversionSettings settings;
  BlockResult result;
  bool done = false;
};

// Threads that convert submitted jobs.
class Workers {
 public:
  explicit Workers(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Submit(Job* job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = false;
      queue_.push_back(job);
    }
    work_.notify_one();
  }
  void Wait(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [job] { return job->done; });
  }

 private:
  void Loop() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      ConvertLines(job->input, job->firstLine, job->settings, &job->result);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
};

// Finds the first line with data in block (lines numbered from firstLine):
// its number and separator.
bool FindFirstData(const std::string& block, std::size_t firstLine, std::size_t* line,
                   FieldDelimiter* delimiter) {
  std::size_t pos = 0;
  std::size_t number = firstLine;
  while (pos < block.size()) {
    std::size_t end = block.find('\n', pos);
    if (end == std::string::npos) end = block.size();
    const std::string_view text =
        WithoutCarriageReturn(std::string_view(block).substr(pos, end - pos));
    if (ClassifyLine(text) == LineKind::kPoint) {
      *line = number;
      *delimiter = DetectDelimiter(text);
      return true;
    }
    pos = end + 1;
    ++number;
  }
  return false;
}

// Shows the count of lines read while a long run goes on, on a terminal.
class Progress {
 public:
  Progress() : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}
  ~Progress() { Clear(); }
  void Update(std::size_t lines) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(500)) {
      return;
    }
    last_ = now;
    std::fprintf(stderr, "\r%zu lines", lines);
    shown_ = true;
  }
  void Clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_, last_;
};

int Refuse(const std::string& message) {
  Say(message);
  return 1;
}

}  // namespace

int RunApply(const ApplyOptions& options) {
  // Options first: nothing is read before they are all good.
  Direction direction;
  if (options.to == "local") {
    direction = Direction::kToLocal;
  } else if (options.to == "geodetic") {
    direction = Direction::kToGeodetic;
  } else {
    return Refuse("--to: " + JsonQuoted(options.to) + " is neither local nor geodetic");
  }
  PointColumns columns;
  std::string problem;
  if (!ParsePointColumns(options.columns, &columns, &problem)) {
    return Refuse("--columns: " + problem);
  }
  Decimals decimals;
  if (!ParseDecimals(options.decimals, &decimals, &problem)) {
    return Refuse("--decimals: " + problem);
  }
  bool refuseOutside = false;
  if (options.outside == "refuse") {
    refuseOutside = true;
  } else if (options.outside != "warn") {
    return Refuse("--outside: " + JsonQuoted(options.outside) + " is neither warn nor refuse");
  }
  if (!(options.margin >= 0) || !std::isfinite(options.margin)) {
    return Refuse("--margin: " + FixedOrNull(options.margin, 3) +
                  " is no percentage (0 or more)");
  }
  if (options.threads < 0) {
    return Refuse("--threads: " + std::to_string(options.threads) +
                  " is not 0 (one per core) or more");
  }

  // The calibration.
  ApplySource source;
  if (!LoadApplySource(options, &source, &problem)) return Refuse(problem);
  const LoadedCalibration& loaded = source.loaded;

  // The input and the output.
  const bool fromStandardInput = options.input.empty() || options.input == "-";
  const std::string inputName = fromStandardInput ? "<stdin>" : options.input;
  int inputFd = STDIN_FILENO;
  if (!fromStandardInput) {
    inputFd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (inputFd < 0) {
      return Refuse("cannot read input \"" + options.input + "\": " + std::strerror(errno));
    }
  }
  struct CloseInput {
    int fd;
    bool own;
    ~CloseInput() {
      if (own) ::close(fd);
    }
  } closeInput{inputFd, !fromStandardInput};

  for (const std::string& warning : loaded.warnings) Say(warning);
  const Calibration& calibration = loaded.calibration();
  if (!calibration.similarity) {
    Say("note: the calibration has no horizontal fit: local eastings and northings are "
        "the projection's grid coordinates");
  }
  if (!calibration.HasHeightModel()) {
    Say("note: the calibration has no height fit: heights pass through unchanged");
  }

  const bool toStandardOutput = options.output.empty() || options.output == "-";
  std::unique_ptr<Sink> sink;
  if (!toStandardOutput) {
    auto file = std::make_unique<FileSink>();
    if (!file->Open(options.output, &problem)) return Refuse(problem);
    sink = std::move(file);
  } else if (refuseOutside) {
    auto held = std::make_unique<HeldStandardOutputSink>();
    if (!held->Open(&problem)) return Refuse(problem);
    sink = std::move(held);
  } else {
    sink = std::make_unique<StandardOutputSink>();
  }

  // The conversion.
  const CalibrationTransform transform(calibration);
  const ControlArea area(loaded.controlPoints);
  ConversionSettings settings;
  settings.direction = direction;
  settings.layout.kind = direction == Direction::kToLocal ? PointKind::kGeodetic : PointKind::kGrid;
  settings.layout.columns = columns;
  settings.decimals = decimals;
  settings.transform = &transform;
  settings.area = area.empty() ? nullptr : &area;
  settings.margin = options.margin / 100 * area.size();

  int threads = options.threads == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                     : options.threads;
  threads = std::clamp(threads, 1, kMaxThreads);
  const std::size_t slots = threads == 1 ? 1 : 2 * static_cast<std::size_t>(threads);
  const std::size_t blockBytes =
      options.blockBytes != 0
          ? options.blockBytes
          : std::clamp(kBytesInFlight / slots, kMinBlockBytes, kMaxBlockBytes);

  std::vector<Job> jobs(slots);
  std::unique_ptr<Workers> workers;
  if (threads > 1) workers = std::make_unique<Workers>(threads);

  InputReader reader(inputFd, inputName);
  Progress progress;
  bool firstDataKnown = false;
  std::size_t nextLine = 1;
  std::size_t submitted = 0, written = 0;
  bool end = false;
  std::string failure;  // a read, conversion or write failure, as said
  std::size_t points = 0, outside = 0, farthestLine = 0;
  double farthest = -1;
  std::string farthestName;

  while (failure.empty()) {
    if (!end && submitted - written < slots) {
      Job& job = jobs[submitted % slots];
      job.result.Clear();
      job.firstLine = nextLine;
      if (!reader.Next(blockBytes, nextLine, &job.input, &failure)) break;
      if (job.input.empty()) {
        end = true;
        continue;
      }
      nextLine += static_cast<std::size_t>(std::count(job.input.begin(), job.input.end(), '\n'));
      if (!firstDataKnown) {
        std::size_t line = 0;
        FieldDelimiter delimiter;
        if (FindFirstData(job.input, job.firstLine, &line, &delimiter)) {
          firstDataKnown = true;
          settings.firstDataLine = line;
          settings.layout.delimiter = delimiter;
        }
      }
      job.settings = settings;
      if (workers) {
        workers->Submit(&job);
      } else {
        ConvertLines(job.input, job.firstLine, job.settings, &job.result);
        job.done = true;
      }
      ++submitted;
      continue;
    }
    if (written == submitted) break;
    Job& job = jobs[written % slots];
    if (workers) workers->Wait(&job);
    const BlockResult& r = job.result;
    if (!sink->Write(r.output, &failure)) break;
    points += r.points;
    outside += r.outside;
    if (r.farthest > farthest) {
      farthest = r.farthest;
      farthestLine = r.farthestLine;
      farthestName = r.farthestName;
    }
    ++written;
    progress.Update(job.firstLine + r.lines);
    if (r.failed) failure = inputName + ":" + std::to_string(r.errorLine) + ": " + r.error;
  }
  workers.reset();  // waits for the blocks still in hand
  progress.Clear();

  if (!failure.empty()) return Refuse(failure);

  std::string outsideLine;
  if (outside > 0) {
    std::string percent;
    AppendShortest(options.margin, &percent);
    const std::string where =
        inputName + ":" + std::to_string(farthestLine) +
        (farthestName.empty() ? std::string() : " " + JsonQuoted(farthestName)) + ", by " +
        Metres(farthest) + " m";
    outsideLine = std::to_string(outside) + " of " + std::to_string(points) +
                  (outside == 1 ? " points lies" : " points lie") +
                  " outside the control points' area by more than " + Metres(settings.margin) +
                  " m (" + percent + "% of its size, " + Metres(area.size()) + " m)" +
                  (outside == 1 ? ": " : "; the farthest, ") + where;
    if (refuseOutside) {
      return Refuse(outsideLine + "; nothing written (--outside=refuse)");
    }
  }
  if (!sink->Commit(&failure)) return Refuse(failure);
  if (!outsideLine.empty()) Say("warning: " + outsideLine);
  return 0;
}

}  // namespace quorvin
