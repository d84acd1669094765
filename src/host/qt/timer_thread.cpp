// The frame timer, without a thread of its own: a tick is due at every
// period's end, and whoever waits for it sleeps until then. A timer thread
// woke the process a second time every frame, which cost more than the
// pacing it did. Only the front end's thread uses it.
#include <algorithm>
#include <chrono>
#include <thread>

#include "host/timer.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Running = false;
Clock::duration Period{};
Clock::time_point Next;  // when the next tick is due

void Stop() {
  Running = false;
}

int Start(int periodMs) {
  Period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
  Next = Clock::now() + Period;
  Running = true;
  return 1;
}

int TakeTick() {
  if (!Running) return 0;
  const Clock::time_point now = Clock::now();
  if (now < Next) return 0;
  Next += Period;
  if (Next <= now) Next = now + Period;  // after a stall, keep the rhythm rather than catch up
  return 1;
}

void WaitTick(int maxMs) {
  if (!Running) return;
  std::this_thread::sleep_until(std::min(Next, Clock::now() + std::chrono::milliseconds(std::max(maxMs, 0))));
}

}  // namespace

extern const TimerHost ThreadTimer = {Start, Stop, TakeTick, WaitTick};
