#include "testing/recorded_boxes.h"

#include <atomic>
#include <mutex>

#include "foundation/threaded_message_box.h"

namespace ruzd::testing {

struct RecordedBoxes::Record {
    std::mutex lock;
    std::vector<RecordedBox> boxes;
    std::atomic<int> answer{platform::kIdOk};
};

RecordedBoxes::RecordedBoxes() : record_(std::make_shared<Record>()) {
    // The presenter holds the record, not this object: the installed presenter lives on in the
    // worker that calls it until the box returns.
    previous_ = platform::SetMessageBoxPresenter(
        [record = record_](const std::string& text, const std::string& caption, uint32_t style) {
            std::lock_guard hold(record->lock);
            record->boxes.push_back({caption, text, style});
            return record->answer.load();
        });
}

RecordedBoxes::~RecordedBoxes() {
    // No box queued before is shown after the test.
    foundation::StopThreadedMessageBox();
    platform::SetMessageBoxPresenter(previous_);
}

void RecordedBoxes::SetAnswer(int answer) {
    record_->answer = answer;
}

std::vector<RecordedBox> RecordedBoxes::Boxes() const {
    std::lock_guard hold(record_->lock);
    return record_->boxes;
}

}  // namespace ruzd::testing
