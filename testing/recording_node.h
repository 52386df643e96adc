#pragma once

// The node program as a central server records on it (InitialisedNodeTest): the opens of voice
// and record files (DXFOPE, RECFOPE) and their answers (message 9), the close of a recording,
// the uploads the node then sends over the file connection, and a start through the night's
// clean-up of its file cache.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/initialised_node.h"

namespace ruzd::testing {

class RecordingNodeTest : public InitialisedNodeTest {
protected:
    static constexpr int32_t kDXFOPE = 41;
    static constexpr int32_t kRECFCLO = 166;
    static constexpr int32_t kRECFOPE = 167;
    // The open flags of the central server's opens.
    static constexpr int32_t kCreateReadWriteBinary = 0x8102;
    static constexpr int32_t kTruncateReadWriteBinary = 0x8302;
    static constexpr int32_t kReadBinary = 0x8000;

    // The node's working folder, a recording C:\REC\<name> in its file cache, and its kept move
    // queue.
    std::filesystem::path Folder() const { return work_.path() / "node"; }
    std::filesystem::path Recording(const std::string& name) const {
        return Folder() / "FileCache" / "C" / "REC" / name;
    }
    std::filesystem::path Queue() const { return Folder() / "MoveFileQueue.txt"; }

    // The open `code` of `name` under `vhandle`.
    void SendOpen(int32_t code, uint32_t vhandle, const std::string& name, int32_t flags);
    // The length the node answers an open with (message 9), -1 for a refusal; none when no
    // answer came.
    std::optional<int32_t> OpenAnswer(uint32_t vhandle);
    std::optional<int32_t> Open(int32_t code, uint32_t vhandle, const std::string& name,
                                int32_t flags);
    // RECFCLO of `vhandle`: its recording is queued.
    void Close(uint32_t vhandle);

    // The next upload, which must be the recording at `localPath` (".\FileCache\..."), its
    // bytes `voice`, stored by the central server as `target`; taken whole and stored.
    void TakeUpload(const std::string& localPath, const std::string& target,
                    const std::string& voice);

    // Closes the central server's file connection, so that recordings wait in the queue.
    void DropFileConnection();

    // Starts the node in a time zone where the night's clean-up comes a few seconds after its
    // start, and waits until the clean-up ran; the central server's session is not made.
    void StartThroughTheCleanUp();

    size_t CountInLog(const std::string& text) const;
};

}  // namespace ruzd::testing
