/*
 * Runs a load: each record read by read_record is listed and, over a LoadChannel, its header is
 * sent and judged by the target's one-byte answer, then its data is sent and judged unless the
 * record is header-only. After the last record termination_header(boot) is sent. A null channel
 * turns the run into a listing. Any failure prints one message and returns false at once; run_load
 * never closes the channel.
 */
#include "flashload/load_loop.h"

#include <cerrno>
#include <vector>

namespace flashpush {

namespace {

void print_debug(const LoadBlockHeader& h, std::FILE* out) {
    std::fprintf(out, "    DestAddress = 0x%lx\n", static_cast<unsigned long>(h.DestAddress));
    std::fprintf(out, "    Length      = 0x%lx\n", static_cast<unsigned long>(h.Length));
    std::fprintf(out, "    Type        = 0x%x\n", static_cast<unsigned>(h.Type));
    std::fprintf(out, "    Data CRC    = 0x%x\n", static_cast<unsigned>(h.DataCRC));
    std::fprintf(out, "    Hdr CRC     = 0x%x\n", static_cast<unsigned>(h.HdrCRC));
}

bool send_header(LoadChannel& channel, const LoadBlockHeader& h) {
    // Fields go out in the file's order with every one but HdrCRC marked followed, and && stops at
    // the first failed write, whose own message is already printed.
    return channel.write32(h.magic, true) && channel.write32(h.DestAddress, true) && channel.write32(h.Length, true) &&
           channel.write16(h.Type, true) && channel.write16(h.DataCRC, true) && channel.write16(h.HdrCRC, false);
}

// Waits for and judges one response; false (after its message) ends the load.
bool judge_response(LoadChannel& channel, uint32_t timeout_ms, const char* read_failed, const char* rejected,
                    const char* what, unsigned long block, const Streams& streams) {
    uint8_t byte = 0;
    // Cleared so that a time-out or an answer of the wrong size, which sets no errno, prints errno
    // = 0 rather than a value left by an earlier call.
    errno = 0;
    if (!channel.read_response(timeout_ms, &byte)) {
        print_call_failure(streams.err, read_failed, errno);
        return false;
    }
    // The target answers 0x15 to reject and 0x06 to accept; any other byte ends the load, with the
    // block number printed in hex.
    if (byte == 0x15) {
        std::fprintf(streams.err, "%s\n", rejected);
        return false;
    }
    if (byte != 0x06) {
        std::fprintf(streams.err, "invalid response %x to %s %lx\n", static_cast<unsigned>(byte), what, block);
        return false;
    }
    return true;
}

}  // namespace

void print_call_failure(std::FILE* err, const char* text, int error) {
    std::fprintf(err, "%s, errno = %d\n", text, error);
}

bool run_load(std::FILE* file, LoadChannel* channel, bool boot, bool debug, const Streams& streams) {
    std::vector<uint8_t> data;
    // n counts every record from 0, header-only ones included, and is the block number in all
    // messages.
    for (unsigned long n = 0;; ++n) {
        LoadBlockHeader h{};
        int r = read_record(file, &h, &data);
        // End of file, even partway through a header, is the normal way out; any other nonzero
        // result stops the load.
        if (r == kRecordEndOfFile) {
            break;
        }
        if (r != kRecordOk) {
            std::fprintf(streams.err, "Load of next block failed (%d)\n", r);
            return false;
        }
        std::fprintf(streams.out, "Writing load block %lu...\n", n);
        if (debug) {
            print_debug(h, streams.out);
        }
        std::fflush(streams.out);
        if (channel == nullptr) {
            continue;
        }
        if (!send_header(*channel, h)) {
            std::fprintf(streams.err, "cannot send load header block %lu\n", n);
            return false;
        }
        if (!judge_response(*channel, 5000, "read on header response failed", "load block header was rejected",
                            "load header", n, streams)) {
            return false;
        }
        if (h.Type == kTypeHeaderOnly) {
            continue;
        }
        // FailedWaitAnyway falls through to the response wait, so the target's answer still
        // decides the block; only Failed stops here.
        LoadChannel::DataResult sent = channel->send_data(data.data(), data.size());
        if (sent == LoadChannel::DataResult::Failed) {
            std::fprintf(streams.err, "cannot send load data block %lu\n", n);
            return false;
        }
        if (!judge_response(*channel, channel->data_response_timeout_ms(), "read on data response failed",
                            "load block data was rejected", "load data", n, streams)) {
            return false;
        }
        if (debug) {
            std::fprintf(streams.err, "block %lu load successful\n", n);
        }
    }
    LoadBlockHeader end = termination_header(boot);
    if (debug) {
        print_debug(end, streams.out);
    }
    // In a dry run the termination header is only listed, with debug, and the run still reports
    // completion.
    if (channel != nullptr && !send_header(*channel, end)) {
        std::fprintf(streams.err, "could not send termination header\n");
        return false;
    }
    std::fprintf(streams.out, "Load complete.\n");
    std::fflush(streams.out);
    return true;
}

}  // namespace flashpush
