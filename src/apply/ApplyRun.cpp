#include "apply/ApplyRun.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "apply/CalibrationSource.h"
#include "apply/CoordinateText.h"
#include "apply/OutputEncoding.h"
#include "apply/PointConversion.h"
#include "geodesy/ProjectionDomain.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "results/StopSignals.h"
#include "text/Format.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

constexpr int kMaxThreads = 256;
// Input bytes in flight over all blocks, when the block size is chosen.
constexpr std::size_t kBytesInFlight = 8 << 20;
constexpr std::size_t kMinBlockBytes = 64 << 10;
constexpr std::size_t kMaxBlockBytes = 1 << 20;
constexpr std::size_t kFirstReadBytes = 4 << 10;

std::string Metres(double value) { return FixedOrNull(value, 3); }

// ----------------------------------------------------------------- input

// Reads the input in blocks of whole lines (LF, CRLF or lone CR: PointFile.h),
// waking for a stop signal while it waits.
class InputReader {
 public:
  InputReader(int fd, std::string name, StopSignals* stop)
      : fd_(fd), name_(std::move(name)), stop_(stop) {}

  // The next block: at least `bytes` bytes of whole lines (the last line of
  // the input may lack its end), fewer only at the end. False with *error on
  // a read failure or an overlong line, or with stopped() when a stop signal
  // came while it waited; an empty block means the end.
  bool Next(std::size_t bytes, std::size_t firstLine, std::string* block, std::string* error) {
    // The block keeps its buffer from one use to the next.
    block->assign(carry_);
    carry_.clear();
    for (;;) {
      while (!end_ && block->size() < bytes) {
        if (stop_ != nullptr && stop_->WaitFor(fd_, POLLIN) != 0) {
          stopped_ = true;
          return false;
        }
        // Grown by doubling from a page up to the block's size, so that a
        // short input (one point) clears and touches a page or two, not a
        // whole block.
        const std::size_t have = block->size();
        block->resize(std::max(std::min(bytes, std::max<std::size_t>(2 * have, kFirstReadBytes)),
                               have + kFirstReadBytes));
        ssize_t n;
        do {
          n = ::read(fd_, &(*block)[have], block->size() - have);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          block->resize(have);  // a non-blocking descriptor: wait again
          continue;
        }
        if (n < 0) {
          block->resize(have);
          *error = Msg("cannot read input \"{file}\": {error}")
                       .With("file", FromTerminal(name_))
                       .With("error", SystemErrorText(errno))
                       .Translated();
          return false;
        }
        block->resize(have + static_cast<std::size_t>(n));
        if (n == 0) end_ = true;
      }
      const std::size_t whole = WholeLinesLength(*block, end_);
      if (whole > 0 || end_) {
        carry_.assign(*block, whole, std::string::npos);
        block->resize(whole);
        // Only a block grown past the limit can hold an overlong line.
        if (block->size() > kMaxLineBytes) {
          LineSplitter lines(*block);
          std::string_view line, lineEnd;
          for (std::size_t number = firstLine; lines.Next(&line, &lineEnd); ++number) {
            if (line.size() + (lineEnd.size() == 2 ? 1 : 0) > kMaxLineBytes) {
              *error = LongLine(number);
              return false;
            }
          }
        }
        return true;
      }
      if (block->size() > kMaxLineBytes) {
        *error = LongLine(firstLine);
        return false;
      }
      bytes = block->size() + bytes;  // a long line: read on
    }
  }

  bool stopped() const { return stopped_; }

 private:
  std::string LongLine(std::size_t number) const {
    return Msg("{file}:{line}: the line is longer than {limit} bytes")
        .With("file", FromTerminal(name_))
        .With("line", std::to_string(number))
        .With("limit", std::to_string(kMaxLineBytes))
        .Translated();
  }

  int fd_;
  std::string name_;
  StopSignals* stop_;
  std::string carry_;
  bool end_ = false;
  bool stopped_ = false;
};

// ---------------------------------------------------------------- blocks

// A block in hand, on cache lines of its own: a worker updates its result
// line by line while the reader fills the next job.
struct alignas(64) Job {
  std::string input;
  std::size_t firstLine = 0;
  ConversionSettings settings;
  BlockResult result;
  bool done = false;
};

// Threads that convert submitted jobs, beside the thread that reads and
// writes, which takes a job still queued itself rather than wait (Help).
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
  bool Done(const Job* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return job->done;
  }
  void Wait(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [job] { return job->done; });
  }
  // Converts the first job still queued on the calling thread; false when
  // none is queued.
  bool Help() {
    Job* job = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      job = queue_.front();
      queue_.pop_front();
    }
    Convert(job);
    return true;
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
      Convert(job);
    }
  }
  void Convert(Job* job) {
    ConvertLines(job->input, job->firstLine, job->settings, &job->result);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
    }
    finished_.notify_all();
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
};

// Shows the count of lines read while a long run goes on, on a terminal.
class Progress {
 public:
  explicit Progress(std::FILE* stream)
      : stream_(stream),
        enabled_(::isatty(::fileno(stream)) == 1),
        start_(Clock::now()),
        last_(start_) {}
  ~Progress() { Clear(); }
  void Update(std::size_t lines) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(500)) {
      return;
    }
    last_ = now;
    PrintText(stream_,
              "\r" + Msg("{count} lines").With("count", std::to_string(lines)).Translated());
    shown_ = true;
  }
  void Clear() {
    if (shown_) std::fprintf(stream_, "\r\033[K");
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* stream_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_, last_;
};

// A numeric flag's value as the user wrote it, for a refusal.
std::string FlagText(const ApplyOptions& options, const char* flag, const std::string& value) {
  const auto text = options.flagTexts.find(flag);
  return JsonQuoted(text == options.flagTexts.end() ? value : text->second);
}

// The whole run but its end by a stop signal: *stoppedBy is set, after
// everything is cleaned up, when one came.
int ConvertPoints(const ApplyOptions& options, int* stoppedBy) {
  std::FILE* const messages = options.messages != nullptr ? options.messages : stderr;
  const auto say = [messages](const std::string& line) { PrintLine(messages, line); };
  const auto refuse = [&say](const std::string& message) {
    say(message);
    return 1;
  };

  // Options first: nothing is read before they are all good.
  Direction direction;
  if (options.to == "local") {
    direction = Direction::kToLocal;
  } else if (options.to == "geodetic") {
    direction = Direction::kToGeodetic;
  } else {
    return refuse(Msg("--to: {value} is neither local nor geodetic")
                      .With("value", JsonQuoted(options.to))
                      .Translated());
  }
  PointColumns columns;
  std::string problem;
  if (!ParsePointColumns(options.columns, &columns, &problem)) {
    return refuse(Msg("--columns: {problem}").With("problem", problem).Translated());
  }
  Decimals decimals;
  if (!ParseDecimals(options.decimals, &decimals, &problem)) {
    return refuse(Msg("--decimals: {problem}").With("problem", problem).Translated());
  }
  OutputEncoding encoding = OutputEncoding::kUtf8;
  if (!ParseOutputEncoding(options.encoding, &encoding, &problem)) {
    return refuse(Msg("--encoding: {problem}").With("problem", problem).Translated());
  }
  bool refuseOutside = false;
  if (options.outside == "refuse") {
    refuseOutside = true;
  } else if (options.outside != "warn") {
    return refuse(Msg("--outside: {value} is neither warn nor refuse")
                      .With("value", JsonQuoted(options.outside))
                      .Translated());
  }
  if (!(options.margin >= 0) || !std::isfinite(options.margin)) {
    return refuse(Msg("--margin: {value} is no percentage (0 or more)")
                      .With("value", FlagText(options, "margin", ShortestDecimal(options.margin)))
                      .Translated());
  }
  if (options.threads < 0) {
    return refuse(Msg("--threads: {value} is not 0 (one per core) or more")
                      .With("value", FlagText(options, "threads", std::to_string(options.threads)))
                      .Translated());
  }

  // The calibration.
  ApplySource source;
  if (!LoadApplySource(options, &source, &problem)) return refuse(problem);
  const LoadedCalibration& loaded = source.loaded;

  // The input and the output.
  const bool fromStandardInput = options.input.empty() || options.input == "-";
  const std::string inputName = fromStandardInput ? "<stdin>" : options.input;
  int inputFd = STDIN_FILENO;
  if (!fromStandardInput) {
    inputFd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (inputFd < 0) {
      return refuse(Msg("cannot read input \"{file}\": {error}")
                        .With("file", FromTerminal(options.input))
                        .With("error", SystemErrorText(errno))
                        .Translated());
    }
  }
  struct CloseInput {
    int fd;
    bool own;
    ~CloseInput() {
      if (own) ::close(fd);
    }
  } closeInput{inputFd, !fromStandardInput};

  for (const std::string& warning : loaded.warnings) say(warning);
  const Calibration& calibration = loaded.calibration();
  if (!calibration.similarity) {
    say(
        Tr("note: the calibration has no horizontal fit: local eastings and northings are "
           "the projection's grid coordinates"));
  }
  if (!calibration.HasHeightModel()) {
    say(Tr("note: the calibration has no height fit: heights pass through unchanged"));
  }
  if (options.precision) {
    if (!loaded.result.horizontal.ran && !loaded.result.height.ran) {
      return refuse(
          Tr("--precision: the calibration fits nothing, so no point carries a "
             "precision of its own"));
    }
    const Message why = PrecisionUnavailable(loaded.result);
    if (!why.empty()) {
      return refuse(Msg("--precision: {reason}; add control points, or leave out --precision")
                        .With("reason", why)
                        .Translated());
    }
    if (!loaded.result.horizontal.ran) {
      say(
          Tr("note: --precision: sigma_east and sigma_north are 0: without a horizontal fit "
             "nothing is fitted there"));
    }
    if (!loaded.result.height.ran) {
      say(
          Tr("note: --precision: sigma_height is 0: without a height fit nothing is fitted "
             "there"));
    }
  }

  // Nothing reaches the output before the run has succeeded: a file is
  // staged beside itself (or, where it must be written in place, held back
  // like everything else), standard output, descriptors, devices and FIFOs
  // are held back (FileReplacement).
  FileReplacement output;
  std::string inPlace;
  const bool toStandardOutput = options.output.empty() || options.output == "-";
  if (toStandardOutput ? !output.OpenStandardOutput(&problem)
                       : !output.Open(options.output, &problem, N_("output file"), &inPlace)) {
    return refuse(problem);
  }
  // From here on a stop signal is taken, so that the run can drop what it
  // holds before it ends; the workers inherit the blocked signals.
  StopSignals stop;

  // The conversion.
  const CalibrationTransform transform(calibration);
  const ControlArea area(loaded.controlPoints);
  ConversionSettings settings;
  settings.direction = direction;
  settings.layout.kind = direction == Direction::kToLocal ? PointKind::kGeodetic : PointKind::kGrid;
  settings.layout.columns = columns;
  settings.decimals = decimals;
  settings.encoding = encoding;
  settings.transform = &transform;
  settings.area = area.empty() ? nullptr : &area;
  settings.margin = options.margin / 100 * area.size();
  const PointPrecision precision(loaded.result);
  if (options.precision) settings.precision = &precision;

  int threads = options.threads == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                                     : options.threads;
  threads = std::clamp(threads, 1, kMaxThreads);
  // Three blocks a thread in hand: while this thread converts one (Help),
  // the queue still holds work for every worker.
  const std::size_t slots = threads == 1 ? 1 : 3 * static_cast<std::size_t>(threads);
  const std::size_t blockBytes =
      options.blockBytes != 0 ? options.blockBytes
                              : std::clamp(kBytesInFlight / slots, kMinBlockBytes, kMaxBlockBytes);

  std::vector<Job> jobs(slots);
  // The threads start with the second block: an input of one block is
  // converted here, without starting any.
  std::unique_ptr<Workers> workers;

  InputReader reader(inputFd, inputName, &stop);
  Progress progress(messages);
  bool firstDataKnown = false;
  std::size_t nextLine = 1;
  std::size_t submitted = 0, written = 0;
  bool started = false;  // the output's first bytes are written
  bool end = false;
  std::string failure;  // a read, conversion or write failure, as said
  std::size_t points = 0, outside = 0, farthestLine = 0;
  double farthest = -1;
  std::string farthestName;
  std::size_t splitLines = 0, firstSplitLine = 0;
  std::string firstSplitPhrase;
  std::size_t beyondSeries = 0, firstBeyondLine = 0;
  std::string firstBeyondName;
  double firstBeyondDegrees = 0.0;

  if (fromStandardInput && ::isatty(inputFd) == 1) {
    say(
        Tr("note: reading the points to convert from the terminal, one a line; end with Ctrl-D "
           "(or give --input=FILE)"));
  }

  while (failure.empty() && stop.Arrived() == 0) {
    if (!end && submitted - written < slots) {
      Job& job = jobs[submitted % slots];
      job.result.Clear();
      job.firstLine = nextLine;
      if (!reader.Next(blockBytes, nextLine, &job.input, &failure)) break;
      if (job.input.empty()) {
        end = true;
        continue;
      }
      if (submitted == 0) {
        // What the file's first bytes say of its encoding: UTF-16 is not
        // read; a UTF-8 byte-order mark is no part of the first line, and
        // the output begins with it as the input did (but in GB18030).
        std::size_t mark = 0;
        std::string problem;
        if (!ReadableStart(job.input, &mark, &problem)) {
          failure = Msg("{file}: {problem}")
                        .With("file", FromTerminal(inputName))
                        .With("problem", problem)
                        .Translated();
          break;
        }
        if (mark > 0) {
          if (encoding != OutputEncoding::kGb18030 &&
              !output.Write(job.input.data(), mark, &failure)) {
            break;
          }
          job.input.erase(0, mark);
          started = true;
        }
      }
      nextLine += CountLineEnds(job.input);
      if (!firstDataKnown) {
        std::size_t line = 0;
        FieldDelimiter delimiter;
        if (FindFirstDataLine(job.input, job.firstLine, settings.layout.columns.listed, &line,
                              &delimiter)) {
          firstDataKnown = true;
          settings.firstDataLine = line;
          settings.layout.delimiter = delimiter;
          settings.inputGb18030 = InputIsGb18030(job.input);
        }
      }
      job.settings = settings;
      if (threads > 1 && !workers && submitted == 1) {
        // A second block: the threads start, with the first block first;
        // this thread is one of those that convert.
        workers = std::make_unique<Workers>(threads - 1);
        workers->Submit(&jobs[0]);
      }
      if (workers) {
        workers->Submit(&job);
      } else if (threads > 1) {
        job.done = false;  // the first block waits for a second one
      } else {
        ConvertLines(job.input, job.firstLine, job.settings, &job.result);
        job.done = true;
      }
      ++submitted;
      continue;
    }
    if (written == submitted) break;
    Job& job = jobs[written % slots];
    if (!job.done && !workers) {
      // The first block of an input that had no second one.
      ConvertLines(job.input, job.firstLine, job.settings, &job.result);
      job.done = true;
    }
    if (workers) {
      // Rather than wait for the oldest block, convert one still queued.
      while (!workers->Done(&job) && workers->Help()) {
      }
      workers->Wait(&job);
    }
    const BlockResult& r = job.result;
    if (!started && !r.output.empty()) {
      started = true;
      const std::string start = OutputStart(encoding, r.output);
      if (!output.Write(start.data(), start.size(), &failure)) break;
    }
    if (!output.Write(r.output.data(), r.output.size(), &failure)) break;
    points += r.points;
    outside += r.outside;
    if (r.farthest > farthest) {
      farthest = r.farthest;
      farthestLine = r.farthestLine;
      farthestName = r.farthestName;
    }
    if (r.splitLines > 0 && splitLines == 0) {
      firstSplitLine = r.firstSplitLine;
      firstSplitPhrase = r.firstSplitPhrase;
    }
    splitLines += r.splitLines;
    if (r.beyondSeries > 0 && beyondSeries == 0) {
      firstBeyondLine = r.firstBeyondLine;
      firstBeyondName = r.firstBeyondName;
      firstBeyondDegrees = r.firstBeyondDegrees;
    }
    beyondSeries += r.beyondSeries;
    ++written;
    progress.Update(job.firstLine + r.lines);
    if (r.failed) {
      failure = Msg("{file}:{line}: {problem}")
                    .With("file", FromTerminal(inputName))
                    .With("line", std::to_string(r.errorLine))
                    .With("problem", r.error)
                    .Translated();
    }
  }
  workers.reset();  // waits for the blocks still in hand
  progress.Clear();

  if (const int signal = stop.Arrived()) {
    output.Abandon();
    *stoppedBy = signal;
    return 1;
  }
  if (!failure.empty()) return refuse(failure);

  if (splitLines > 0) {
    say(SplitNumberWarning(inputName, splitLines, firstSplitLine, firstSplitPhrase));
  }
  std::string outsideLine;
  if (outside > 0) {
    std::string percent;
    AppendShortest(options.margin, &percent);
    const Message where =
        (farthestName.empty()
             ? Msg("{file}:{line}, by {distance} m")
             : Msg("{file}:{line} {name}, by {distance} m").With("name", JsonQuoted(farthestName)))
            .With("file", FromTerminal(inputName))
            .With("line", std::to_string(farthestLine))
            .With("distance", Metres(farthest));
    const Message outsideMessage =
        (outside == 1 ? Msg("{count} of {points} points lies outside the control points' area by "
                            "more than {margin} m ({percent}% of its size, {size} m): {where}")
                      : Msg("{count} of {points} points lie outside the control points' area by "
                            "more than {margin} m ({percent}% of its size, {size} m); the "
                            "farthest, {where}"))
            .With("count", std::to_string(outside))
            .With("points", std::to_string(points))
            .With("margin", Metres(settings.margin))
            .With("percent", percent)
            .With("size", Metres(area.size()))
            .With("where", where);
    if (refuseOutside) {
      return refuse(Msg("{message}; nothing written (--outside=refuse)")
                        .With("message", outsideMessage)
                        .Translated());
    }
    outsideLine = Msg("warning: {message}").With("message", outsideMessage).Translated();
  }
  if (!inPlace.empty()) say(inPlace + InPlaceWindowNote());
  std::string committed;
  if (!output.Commit(&failure, &committed)) {
    if (const int signal = stop.Arrived()) {
      *stoppedBy = signal;
      return 1;
    }
    return refuse(failure);
  }
  if (!committed.empty()) say(committed + InPlaceWindowNote());
  if (!outsideLine.empty()) say(outsideLine);
  if (beyondSeries > 0) {
    std::string degrees;
    AppendShortest(kSeriesWithinTenMillimetres, &degrees);
    const Message where =
        (firstBeyondName.empty() ? Msg("{file}:{line}, at {degrees}\xC2\xB0")
                                 : Msg("{file}:{line} {name}, at {degrees}\xC2\xB0")
                                       .With("name", JsonQuoted(firstBeyondName)))
            .With("file", FromTerminal(inputName))
            .With("line", std::to_string(firstBeyondLine))
            .With("degrees", PrintfText("%.3f", firstBeyondDegrees));
    say((beyondSeries == 1
             ? Msg("warning: {count} of {points} points lies more than {limit}\xC2\xB0 of "
                   "longitude "
                   "from the central meridian, where the series departs from the exact "
                   "projection by more than 10 mm (docs/accuracy.md): {where}")
             : Msg("warning: {count} of {points} points lie more than {limit}\xC2\xB0 of longitude "
                   "from the central meridian, where the series departs from the exact "
                   "projection by more than 10 mm (docs/accuracy.md); the first, {where}"))
            .With("count", std::to_string(beyondSeries))
            .With("points", std::to_string(points))
            .With("limit", degrees)
            .With("where", where)
            .Translated());
  }
  return 0;
}

}  // namespace

int RunApply(const ApplyOptions& options) {
  int stoppedBy = 0;
  const int status = ConvertPoints(options, &stoppedBy);
  if (stoppedBy != 0) EndBySignal(stoppedBy);
  return status;
}

}  // namespace quorvin
