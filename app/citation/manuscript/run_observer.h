#pragma once
// What watches a manuscript run: the dialog's progress bar and Stop button,
// or a script in tests and tools. The run calls Pump after every line and
// every piece (the window repaints and Stop can act there); a stop request
// seen after a pump clears the engine's scanRunning, so the running pass
// ends after the current line. Started and Ended are always paired.

namespace lumora::citation {

class RunObserver {
 public:
  virtual ~RunObserver();
  virtual void Started() {}
  virtual void Ended() {}
  // A pass over the lines begins (1 first, 2 second; 0 another step, such
  // as ordering the records): the progress bar's maximum.
  virtual void SetMaximum(int pass, long long maximum) {
    (void)pass;
    (void)maximum;
  }
  // The progress bar's position.
  virtual void SetPosition(long long position) { (void)position; }
  virtual void Pump() {}
  // True once the user asked the run to stop.
  virtual bool StopRequested() const { return false; }
};

// An observer that asks for a stop when the position reaches a line of a
// given pass (1 first pass, 2 second pass). Records what it was told.
class ScriptedObserver : public RunObserver {
 public:
  // stopPass 0 never stops.
  ScriptedObserver(int stopPass = 0, long long stopLine = 0) : stopPass_(stopPass), stopLine_(stopLine) {}
  void Started() override { ++started; }
  void Ended() override { ++ended; }
  void SetMaximum(int pass, long long maximum) override;
  void SetPosition(long long position) override;
  void Pump() override { ++pumps; }
  bool StopRequested() const override { return stop_; }
  // Asks for a stop at once.
  void Stop() { stop_ = true; }

  int started = 0;
  int ended = 0;
  long long pumps = 0;
  long long maximum = 0;
  long long position = 0;
  int pass = 0;

 private:
  int stopPass_;
  long long stopLine_;
  bool stop_ = false;
};

}  // namespace lumora::citation
