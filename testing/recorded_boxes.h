#pragma once

// The message boxes that code in the test's own process shows, recorded instead of shown: each
// box is answered at once (OK unless the test sets another answer) and kept. The threaded boxes'
// worker (foundation/threaded_message_box.h) may still be inside the presenter when the test
// ends, so what the presenter records is shared with it and outlives the object; at the end the
// threaded boxes are stopped and the presenter put back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace ruzd::testing {

struct RecordedBox {
    std::string caption;
    std::string text;
    uint32_t style = 0;
};

class RecordedBoxes {
public:
    RecordedBoxes();
    ~RecordedBoxes();
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    // The answer of the boxes from now on.
    void SetAnswer(int answer);
    // The boxes shown so far, in their order.
    std::vector<RecordedBox> Boxes() const;

private:
    struct Record;
    const std::shared_ptr<Record> record_;
    platform::MessageBoxPresenter previous_;
};

}  // namespace ruzd::testing
