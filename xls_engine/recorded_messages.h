// recorded_messages.h -- what a worksheet substream recovered on its own thread says, kept
// until the run knows that the substream's recovery is the one a single pass would have made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "communicator.h"

namespace kendor {

// Keeps log lines, boxed lines and message boxes in order, with the cells written per row as
// runs; anything else a communicator sends (progress, stop queries) goes straight on to
// `passOn`, whose answer is given back.
class RecordedMessages {
 public:
  explicit RecordedMessages(const CCommunicator& passOn)
      : passOn_(&passOn), communicator_(&Keep, this, passOn.App()) {}
  RecordedMessages(const RecordedMessages&) = delete;
  RecordedMessages& operator=(const RecordedMessages&) = delete;

  // The communicator that records into this.
  const CCommunicator& Communicator() const { return communicator_; }
  // Where what is not recorded goes from now on (a thread's own channel to the host).
  void PassOnTo(const CCommunicator& passOn) { passOn_ = &passOn; }

  // One more cell written at `row`: added to the run of the row before when it is the same row,
  // else a new run begins. A run's log line is worded when the messages are passed on, where a
  // single pass would have sent it.
  void AddRowCell(uint32_t row);

  // A run of cells written at one row.
  struct RowRun {
    uint32_t row = 0;
    uint32_t cells = 0;
  };
  // What was recorded, in order: a text with its message code (Texts()[first]), or the row
  // runs Runs()[first] to Runs()[last - 1] sent one after another.
  struct Entry {
    int32_t code = 0;  // kRowRuns for runs of cells
    uint32_t first = 0;
    uint32_t last = 0;
  };
  static constexpr int32_t kRowRuns = -1;
  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<std::u16string>& Texts() const { return texts_; }
  const std::vector<RowRun>& Runs() const { return runs_; }

 private:
  static int32_t Keep(int32_t code, uintptr_t arg, void* context);

  const CCommunicator* passOn_;
  CCommunicator communicator_;
  std::vector<Entry> entries_;
  std::vector<std::u16string> texts_;
  std::vector<RowRun> runs_;
};

}  // namespace kendor
