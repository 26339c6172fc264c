// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small recursive spin lock that keeps the render path apart from the
// host's changes to what the render path reads.
//
// The render function handed out through FastDispatch runs without the plug-in
// lock (hosts call it on their audio thread while other threads automate, send
// MIDI, reset and restore state).  The plug-in's processing state is kept
// apart by the plug-in's own spin lock, held by ProcessAudio for the block and
// by its handlers around their short updates.  Everything else a render call
// reads or writes (bus and connection records, the render callback, the render
// notifiers, the host callbacks, the base's channel records and the scratch
// buffers) is guarded by this lock, which the render function holds for the
// whole call.  Changes to those records hold it only while they update them:
// the render-notifier list is rebuilt outside it and swapped in, so adding a
// notifier while rendering costs the audio thread no allocation.  Formats,
// connections and the slice size are changed by hosts while not rendering; if
// one does it anyway, the audio thread waits for that one change.
//
// It is recursive because a render callback or notifier may call back into
// the unit on the audio thread.  Such a call must not change what the render
// in progress is reading (it would swap the scratch buffers or the records
// under it), so the render function marks itself with a Rendering scope and
// those changes ask RenderingHere() first and are refused when it is true.
// From any other thread they wait for the guard as usual.  Because a render
// callback may then need the plug-in lock (to set a parameter), a thread that
// is not rendering never waits for this guard while it holds the plug-in
// lock: it takes both together with std::scoped_lock, which backs off instead
// of holding one while waiting for the other, and the adapter runs no host
// code (property listeners, parameter notifications) while it holds the
// plug-in lock, so a listener that changes the slice size while another
// thread renders starts from no lock held.
//
// Lock order where both are held: plug-in lock, this guard, the plug-in's spin lock.

#include <atomic>
#include <thread>

class RenderGuard {
public:
  RenderGuard() = default;
  RenderGuard(const RenderGuard&) = delete;
  RenderGuard& operator=(const RenderGuard&) = delete;

  void lock() noexcept {
    if (OwnedHere()) {
      ++mDepth;
      return;
    }
    for (int spins = 0; !Acquire(); ++spins)
      if (spins >= kSpinsBeforeYield) std::this_thread::yield();
    mDepth = 1;
  }

  bool try_lock() noexcept {
    if (OwnedHere()) {
      ++mDepth;
      return true;
    }
    if (!Acquire()) return false;
    mDepth = 1;
    return true;
  }

  void unlock() noexcept {
    if (--mDepth == 0) mOwner.store(std::thread::id(), std::memory_order_release);
  }

  // Holds the guard for a render call and marks this thread as rendering.
  class Rendering {
  public:
    explicit Rendering(RenderGuard& guard) noexcept : mGuard(guard) {
      mGuard.lock();
      ++mGuard.mRenderDepth;
    }
    ~Rendering() {
      --mGuard.mRenderDepth;
      mGuard.unlock();
    }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

  private:
    RenderGuard& mGuard;
  };

  // True on the thread that is inside a render call (its callbacks and
  // notifiers included).
  bool RenderingHere() const noexcept { return OwnedHere() && mRenderDepth > 0; }
  // True when this thread holds the guard once only: it is the outermost
  // holder, and nothing up its stack reads what the guard covers.
  bool HeldOnceHere() const noexcept { return OwnedHere() && mDepth == 1; }

private:
  static constexpr int kSpinsBeforeYield = 64;

  // Only this thread can have stored its own id, so a relaxed load is enough.
  bool OwnedHere() const noexcept { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  bool Acquire() noexcept {
    std::thread::id expected;  // no thread
    return mOwner.compare_exchange_weak(expected, std::this_thread::get_id(), std::memory_order_acquire,
                                        std::memory_order_relaxed);
  }

  std::atomic<std::thread::id> mOwner{};
  int mDepth = 0;        // touched only by the owner
  int mRenderDepth = 0;  // render calls in progress on the owner; touched only by the owner
};
