// The program's input thread: reads key bytes, decodes them and posts the messages (internal).
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "tui/event_queue.h"
#include "tui/key_decoder.h"
#include "tui/pipe.h"
#include "tui/terminal.h"

namespace orvik::tui::internal {

class InputPump {
 public:
  InputPump(ByteReader& reader, EventQueue& queue) : reader_(reader), queue_(queue) {}
  InputPump(const InputPump&) = delete;
  InputPump& operator=(const InputPump&) = delete;
  ~InputPump() { Stop(); }

  Status Start();
  // Wakes the thread (when the reader can be polled) and waits for it.
  void Stop();

 private:
  void Loop();
  // Waits until the reader has bytes; false when the pump should end.
  bool WaitReadable(KeyDecoder& decoder);
  void Post(std::vector<Msg> msgs);

  ByteReader& reader_;
  EventQueue& queue_;
  Pipe wake_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orvik::tui::internal
