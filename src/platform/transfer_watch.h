#pragma once
// A per-thread observer of the requests that the two HTTP clients send on the thread, for a
// caller that paces them and their body bytes, judges how they went (with the wait an answer asks
// for) or bounds the memory their bodies take (the batch downloader). The window installs none, and
// without one nothing changes. The same thread may also ask the clients to close each connection
// once its request is done, so that it never holds an idle one.
#include <cstddef>
#include <string_view>

namespace tuxia::platform {

// Which client sends: the web request's (pages) or the simple download's (pictures).
enum class TransferKind { kPage, kDownload };

class TransferWatch {
 public:
  virtual ~TransferWatch() = default;
  // A request to `address` is about to go out; may block the thread to pace requests.
  virtual void Starting(std::string_view address, TransferKind kind) = 0;
  // The HTTP status of the last response, or 0 when the transfer failed (no connection, no
  // response in time, a body that broke off).
  virtual void Finished(long status) = 0;
  // The body of a download is about to move from its buffer of `held` bytes (0 before the first)
  // into a larger one, which takes the old one's place: of at least `needed` bytes, `wanted` when
  // there is room for so many. May block the thread until there is room. The size let in, from
  // `needed` to `wanted`; 0 refuses, and the transfer then fails with its body dropped.
  virtual std::size_t BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) {
    static_cast<void>(held);
    static_cast<void>(needed);
    return wanted;
  }
  // A body's buffer of `bytes`, as BodyGrowing last let it in, is dropped.
  virtual void BodyReleased(std::size_t bytes) { static_cast<void>(bytes); }
  // Heard just before Finished when the last response's Retry-After asked for a wait: its
  // seconds, or those from now until its date.
  virtual void AskedToWait(long seconds) { static_cast<void>(seconds); }
  // `bytes` more of the response's body have arrived; may block the thread to pace the bytes,
  // and the client reads no further meanwhile.
  virtual void BodyArrived(std::size_t bytes) { static_cast<void>(bytes); }
};

// Installs `watch` for the calling thread (null removes it) and returns the one it replaces.
TransferWatch* SetTransferWatch(TransferWatch* watch);

// How the calling thread's requests went while it lives, for a caller that tells the user (the
// preview's status line): installed over the thread's watch, it passes every note on to that
// one, so a batch's watch hears the same requests as before.
class StatusWatch : public TransferWatch {
 public:
  StatusWatch() : covered_(SetTransferWatch(this)) {}
  ~StatusWatch() override { SetTransferWatch(covered_); }
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  void Starting(std::string_view address, TransferKind kind) override;
  void Finished(long status) override;
  std::size_t BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) override;
  void BodyReleased(std::size_t bytes) override;
  void AskedToWait(long seconds) override;
  void BodyArrived(std::size_t bytes) override;
  // As Finished heard it for the last request; 0 when none went out.
  [[nodiscard]] long Status() const { return status_; }

 private:
  TransferWatch* covered_;
  long status_ = 0;
};
void NoteTransferStarting(std::string_view address, TransferKind kind);
void NoteTransferFinished(long status);
// A request is about to go out: the watch hears of it (and may pace it). False when the thread's
// transfers have been abandoned meanwhile: the watch has heard that it failed, and the client
// sends nothing.
[[nodiscard]] bool NoteTransferGoingOut(std::string_view address, TransferKind kind);
// The request of curl's easy handle `easy` has ended: when `answered`, the watch hears the wait
// that the answer's Retry-After asked for, if any, then the answer's status; else a failure.
void NoteTransferAnswered(void* easy, bool answered);
// `wanted` without a watch.
[[nodiscard]] std::size_t NoteBodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted);
void NoteBodyReleased(std::size_t bytes);
void NoteTransferAskedToWait(long seconds);
void NoteBodyArrived(std::size_t bytes);

// Whether requests of the calling thread leave their connection open for the next (the default).
void SetKeepConnections(bool keep);
[[nodiscard]] bool KeepsConnections();

}  // namespace tuxia::platform
