// Frame stages on threads of their own: a reader that fetches frames ahead
// and a writer that writes them behind, so reading and writing clips overlap
// the processing of the frames between them (the writer can also be any
// later stage of the processing).  Frames keep their order.
#ifndef ZETCONV_TOOL_STAGES_H
#define ZETCONV_TOOL_STAGES_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zct {

// Bounded queue of frames between two threads; Close() ends it.
template <class Frame>
class FrameQueue {
 public:
  explicit FrameQueue(size_t depth) : m_depth(depth) {}
  // false when the queue was closed.
  bool Push(Frame&& f) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || m_frames.size() < m_depth; });
    if (m_closed) return false;
    m_frames.push_back(std::move(f));
    m_changed.notify_all();
    return true;
  }
  // false when the queue is closed and empty.
  bool Pop(Frame* f) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_frames.empty(); });
    if (m_frames.empty()) return false;
    std::swap(*f, m_frames.front());
    m_frames.pop_front();
    m_changed.notify_all();
    return true;
  }
  // Drops the frame when the queue is full or closed.
  void TryPush(Frame&& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_frames.size() >= m_depth) return;
    m_frames.push_back(std::move(f));
  }
  // false at once when no frame is waiting.
  bool TryPop(Frame* f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty()) return false;
    std::swap(*f, m_frames.front());
    m_frames.pop_front();
    m_changed.notify_all();
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
  }

 private:
  const size_t m_depth;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Frame> m_frames;
  bool m_closed = false;
};

// Calls next(frame, err) on a thread of its own, up to `depth` frames ahead;
// Next() hands them out in order, then the end or the error as next gave it.
// The frames Next() takes back are read into again, so their buffers are
// reused as when one frame is read after another.
template <class Frame>
class ReadAhead {
 public:
  typedef std::function<bool(Frame*, std::string*)> NextFn;
  ReadAhead(NextFn next, size_t depth) : m_queue(depth), m_spare(depth + 2) {
    m_thread = std::thread([this, next] {
      for (;;) {
        Frame f;
        m_spare.TryPop(&f);
        if (!next(&f, &m_err)) break;
        if (!m_queue.Push(std::move(f))) return;
      }
      m_queue.Close();
    });
  }
  ~ReadAhead() {
    m_queue.Close();
    m_thread.join();
  }
  bool Next(Frame* f, std::string* err) {
    Frame used;
    std::swap(used, *f);
    if (m_queue.Pop(f)) {
      m_spare.TryPush(std::move(used));
      return true;
    }
    *err = m_err;  // written before the queue closed
    return false;
  }

 private:
  FrameQueue<Frame> m_queue;
  FrameQueue<Frame> m_spare;
  std::string m_err;
  std::thread m_thread;
};

// Calls write(frame, err) on a thread of its own for each frame given to
// Write(), in order; after a failed write every later Write() and Finish()
// return false with that error.  Written frames are kept as spares and
// copied into again, so a frame of the same size costs no allocation.
// write may change the frame, or swap it for another (a stage that works on
// the frames in place): what it leaves is the spare.
template <class Frame>
class WriteBehind {
 public:
  typedef std::function<bool(Frame&, std::string*)> WriteFn;
  WriteBehind(WriteFn write, size_t depth) : m_queue(depth), m_spare(depth + 2) {
    m_thread = std::thread([this, write] {
      Frame f;
      while (m_queue.Pop(&f)) {
        std::string err;
        if (!write(f, &err)) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_err = err;
          m_failed = true;
          m_queue.Close();
          return;
        }
        m_spare.TryPush(std::move(f));
      }
    });
  }
  ~WriteBehind() { Finish(nullptr); }
  bool Write(const Frame& frame, std::string* err) {
    if (Failed(err)) return false;
    Frame f;
    m_spare.TryPop(&f);
    f = frame;
    if (!m_queue.Push(std::move(f))) return !Failed(err);
    return true;
  }
  // As Write, but takes the frame's buffer instead of copying it: *frame
  // gets a spare in exchange (a written frame, or an empty one).
  bool Take(Frame* frame, std::string* err) {
    if (Failed(err)) return false;
    Frame f;
    m_spare.TryPop(&f);
    std::swap(f, *frame);
    if (!m_queue.Push(std::move(f))) return !Failed(err);
    return true;
  }
  // Waits until every frame is written.
  bool Finish(std::string* err) {
    m_queue.Close();
    if (m_thread.joinable()) m_thread.join();
    return !Failed(err);
  }

 private:
  bool Failed(std::string* err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed && err) *err = m_err;
    return m_failed;
  }
  FrameQueue<Frame> m_queue;
  FrameQueue<Frame> m_spare;
  std::mutex m_mutex;
  std::string m_err;
  bool m_failed = false;
  std::thread m_thread;
};

}  // namespace zct

#endif
