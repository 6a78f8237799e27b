#pragma once
// Ctrl+C, a closed terminal, a kill or a timer stop a capture cleanly: while a guard lives,
// every signal whose default action would end the process only marks the capture as
// interrupted; the run then ends early, the encoder is stopped and the temporary files
// removed, and the signal takes its usual course after. A signal the caller ignores (nohup)
// stays ignored. SIGPIPE and SIGXFSZ are ignored while a guard lives, so that a closed pipe or
// a file size limit is a write error like any other: reported, or, on a closed standard error
// at the end, of no consequence once the files are written.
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
