#pragma once
// Ctrl+C, a closed terminal or a kill stop a capture cleanly: while a guard lives, those
// signals only mark the capture as interrupted; the run then ends early, the encoder is
// stopped and the temporary files removed, and the signal takes its usual course after.
namespace capture {

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();  // puts back the handlers it found
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Ends the process by the signal that came, as if no guard had caught it; returns when
  // none came.
  void pass_on() const;
};

// Whether one of the signals came while a guard lived.
bool interrupted();

}  // namespace capture
