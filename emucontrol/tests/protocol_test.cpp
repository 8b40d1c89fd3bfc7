/*
 * Checks the wire encoding, response decoding and command/response pairing against an in-memory
 * connection, with no sockets. MemoryConnection hands out its input bytes in order and sets the
 * failed bit once they run out. It keeps written bytes pending until Flush, so a test sees only
 * what a command flushed. Pairing tests install a CommandInterpreterClient and a
 * ResponseServerClient in the ProtocolObjects singleton and remove them with Destroy before
 * freeing the connections. Death tests check that broken invariants abort with the assertion text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "emucontrol/protocol/commands.h"
#include "emucontrol/protocol/protocol_objects.h"
#include "emucontrol/protocol/serial_stream.h"

using namespace emucontrol;

namespace {

using Bytes = std::vector<uint8_t>;

// A connection whose input is a byte list and whose output is collected; running out of input
// fails it as a peer that closes would.
class MemoryConnection : public Connection {
public:
    // status points at the object's own ConnectionStatusP, so SerialStream::Fail and Good act on
    // this connection.
    explicit MemoryConnection(Bytes input = {}) : input_(input.begin(), input.end()) { status = &status_; }
    int Read(void* buffer, int length, bool, int* received) override {
        int got = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (got < length && !input_.empty()) {
            out[got++] = input_.front();
            input_.pop_front();
        }
        // A short read sets the failed bit but still returns 0 with the count received, as a peer
        // closing in the middle of a read does.
        if (got < length) status_.SetState(2);
        if (received) *received = got;
        return 0;
    }
    int Write(const void* buffer, int length) override {
        const auto* in = static_cast<const uint8_t*>(buffer);
        pending_.insert(pending_.end(), in, in + length);
        return 0;
    }
    // Only flushed bytes reach output, so a command that never flushes shows up as empty output.
    int Flush() override {
        output.insert(output.end(), pending_.begin(), pending_.end());
        pending_.clear();
        ++flushes;
        return 0;
    }
    Bytes output;
    int flushes = 0;

private:
    std::deque<uint8_t> input_;
    Bytes pending_;
    ConnectionStatusP status_;
};

TEST(Encoding, IntegersBothWays) {
    MemoryConnection out;
    SerialStream writer(&out);
    writer << Serializer::Integer{0} << Serializer::Integer{0x8194} << Serializer::Byte{0xAB} << Serializer::Text{"hi"}
           << Serializer::Flush;
    // Both 0 and 0x8194 take a count byte of 4 and four bytes, the Byte goes out raw, and "hi" is
    // the length integer 2 followed by its characters.
    EXPECT_EQ(out.output, (Bytes{4, 0, 0, 0, 0, 4, 0, 0, 0x81, 0x94, 0xAB, 4, 0, 0, 0, 2, 'h', 'i'}));

    struct Case {
        Bytes wire;
        uint32_t value;
        bool good;
    };
    // A count of 2 takes two bytes, most significant first, so {2, 1, 0} is 256; a count of 0
    // reads no bytes and gives 0.
    for (const Case& c : std::vector<Case>{
             {{1, 0xFF}, 255, true},
             {{2, 1, 0}, 256, true},
             {{2, 0x12, 0x34}, 0x1234, true},
             {{0}, 0, true},
             {{4, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFE, true},
             {{5, 1, 2, 3, 4, 5}, 0, false},  // no room for five bytes
             {{3, 1}, 0, false},              // the peer closed inside the integer
             {{}, 0, false},
         }) {
        MemoryConnection in(c.wire);
        SerialStream reader(&in);
        // The value is compared only for the cases expected to read well.
        uint32_t value = 0xDEAD;
        Deserializer::ReadInteger(reader, value);
        EXPECT_EQ(reader.Good(), c.good);
        if (c.good) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Encoding, CommandsOnTheWire) {
    struct Case {
        const char* what;
        Command* command;
        uint32_t seq;
        Bytes wire;
    };
    const std::string longPath(300, 'p');
    std::vector<Case> cases = {
        {"open cover", new CmdOpenCover, 5, {4, 0, 0, 0x81, 0x94, 4, 0, 0, 0, 5}},
        {"terminate", new CmdTerminate, 0, {4, 0, 0, 0x81, 0x92, 4, 0, 0, 0, 0}},
        {"inject error",
         new CmdInjectConsoleError(-2),
         1,
         {4, 0, 0, 0x81, 0x99, 4, 0, 0, 0, 1, 4, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"select with an empty path",
         new CmdSelectDiscImage(""),
         2,
         {4, 0, 0, 0x81, 0x9B, 4, 0, 0, 0, 2, 4, 0, 0, 0, 0}},
        {"select", new CmdSelectDiscImage("E:\\a.vxq"), 3, {4, 0, 0, 0x81, 0x9B, 4,    0,   0,   0,   3,   4,  0,
                                                            0, 0, 8, 'E',  ':',  '\\', 'a', '.', 'v', 'x', 'q'}},
    };
    for (auto& c : cases) {
        MemoryConnection out;
        SerialStream stream(&out);
        c.command->sequenceNumber = c.seq;
        c.command->Serialize(stream);
        // Each command sends its code integer, then its sequence number, then its arguments; the
        // argument -2 goes out as 0xFFFFFFFE.
        EXPECT_EQ(out.output, c.wire) << c.what;
        // Exactly one Flush per Serialize.
        EXPECT_EQ(out.flushes, 1) << c.what;
        delete c.command;
    }
    // A path longer than the field is cut to its 256 characters.
    CmdSelectDiscImage select(longPath.c_str());
    MemoryConnection out;
    SerialStream stream(&out);
    select.Serialize(stream);
    // 15 bytes for the code, sequence and length integers, five each, then 256 path bytes.
    ASSERT_EQ(out.output.size(), 15u + 256u);
    EXPECT_EQ(out.output[13], 1);  // length 0x100
    EXPECT_EQ(out.output[14], 0);
}

Bytes Answer(uint32_t code, uint32_t status, uint32_t seq, const std::string& error = "", Bytes payload = {}) {
    Bytes b;
    // Code, status, sequence and error length, each as a count of 4 and four big-endian bytes,
    // ahead of the error text and any payload.
    for (uint32_t v : {code, status, seq, static_cast<uint32_t>(error.size())}) {
        b.push_back(4);
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    }
    b.insert(b.end(), error.begin(), error.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(Responses, FactoryReadsSkipsAndBounds) {
    {
        // An unknown code integer in front of a valid answer is skipped.
        MemoryConnection in(Join({{2, 0x12, 0x34}, Answer(0xA3B5, 0xE5F7, 5, "oops")}));
        SerialStream stream(&in);
        Response* r = ResponseFactory::Instance().Create(stream);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Code(), 0xA3B5u);
        EXPECT_EQ(r->status, 0xE5F7u);
        EXPECT_EQ(r->sequenceNumber, 5u);
        EXPECT_STREQ(r->_errorDescription, "oops");
        delete r;
    }
    {
        // The version texts keep 127 characters and their terminating zero.
        Bytes payload = {4, 0, 0, 0, 2, 1, 1, 0, 0};
        auto text = [&](size_t n, char c) {
            // The length is sent with a count of 4 and two zero high bytes, which holds any n
            // below 65536.
            payload.insert(payload.end(), {4, 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
            payload.insert(payload.end(), n, static_cast<uint8_t>(c));
        };
        // 200 'v's exceed the field, so 73 are read and dropped; the second answer decodes only if
        // they were consumed.
        text(200, 'v');
        text(127, 'w');
        Bytes wire = Join({Answer(0xA3B4, 0xE5F7, 1, "", payload), Answer(0xA3B5, 0xE5F7, 2)});
        MemoryConnection in(wire);
        SerialStream stream(&in);
        auto* r = dynamic_cast<RespGetTovekVersion*>(ResponseFactory::Instance().Create(stream));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->version[0], 2u);
        EXPECT_EQ(r->version[1], 1u);
        EXPECT_EQ(std::string(r->text1), std::string(127, 'v'));
        EXPECT_EQ(std::string(r->text2), std::string(127, 'w'));
        delete r;
        Response* next = ResponseFactory::Instance().Create(stream);  // the stream stayed in step
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->sequenceNumber, 2u);
        delete next;
    }
    {
        // An error text longer than any answer needs fails the stream instead of allocating it.
        Bytes wire = Answer(0xA3B5, 0xE5F7, 1);
        // The error length is the last four bytes, so setting the most significant one makes it
        // 0x7F000000, far above kMaxPeerTextLength.
        wire[wire.size() - 4] = 0x7F;
        MemoryConnection in(wire);
        SerialStream stream(&in);
        Response* r = ResponseFactory::Instance().Create(stream);
        EXPECT_FALSE(stream.Good());
        delete r;
    }
    {
        // A code integer and then the end of input: the factory gives nullptr, not a partial
        // response.
        MemoryConnection in(Bytes{4, 0, 0, 0x12, 0x34});
        SerialStream stream(&in);
        EXPECT_EQ(ResponseFactory::Instance().Create(stream), nullptr);
    }
}

// The interpreter pairs by sequence number only.
TEST(Pairing, AnswersBelowTheCommandsNumberAreDropped) {
    struct Case {
        const char* what;
        std::vector<uint32_t> answers;
        uint32_t code;
        bool attached;
        uint32_t attachedSeq;
    };
    // Answers are read until one numbered at or above the command's 7 arrives, whatever its code;
    // if none does, the stream fails and no response is attached.
    for (const Case& c : std::vector<Case>{
             {"3 and 4 dropped, 7 attached", {3, 4, 7}, 0xA3B5, true, 7},
             {"a higher number is attached too", {9}, 0xA3B5, true, 9},
             {"6 is dropped even with the right code, then the stream ends", {6}, 0xA3B5, false, 0},
             {"another class with a high enough number is attached", {7}, 0xA3BD, true, 7},
         }) {
        Bytes wire;
        for (uint32_t seq : c.answers) wire = Join({wire, Answer(c.code, 0xE5F7, seq)});
        // The connections are created here and deleted only after Destroy, since the streams
        // handed to the interpreter and server point at them.
        auto* out = new MemoryConnection;
        auto* in = new MemoryConnection(wire);
        SerialStream* output = new SerialStream(out);
        SerialStream* input = new SerialStream(in);
        ProtocolObjects& objects = ProtocolObjects::Instance();
        objects.commandInterpreter = new CommandInterpreterClient(output);
        objects.responseServer = new ResponseServerClient(input);
        EXPECT_EQ(output, nullptr);  // taken over
        CmdOpenCover command;
        command.sequenceNumber = 7;
        objects.commandInterpreter->Interpret(command);
        EXPECT_EQ(command.response != nullptr, c.attached) << c.what;
        if (command.response) {
            EXPECT_EQ(command.response->sequenceNumber, c.attachedSeq) << c.what;
        }
        ProtocolObjects::Destroy();
        delete out;
        delete in;
    }
}

TEST(Pairing, ExecuteTakesNumbersFromTheCounterButTerminateDoesNot) {
    auto* out = new MemoryConnection;
    SerialStream* output = new SerialStream(out);
    ProtocolObjects::Instance().commandInterpreter = new CommandInterpreterClient(output);
    // Terminate's Execute leaves the counter alone, while StopConsole takes its current value and
    // moves it on by one.
    const uint32_t before = PeekSequenceNumber();
    CmdTerminate terminate;
    terminate.Execute();
    EXPECT_EQ(PeekSequenceNumber(), before);
    CmdStopConsole stop;  // no answer comes: the output is sent, then the read fails
    stop.Execute();
    EXPECT_EQ(stop.sequenceNumber, before);
    EXPECT_EQ(PeekSequenceNumber(), before + 1);
    EXPECT_EQ(stop.response, nullptr);
    ProtocolObjects::Destroy();
    delete out;
}

}  // namespace

// A broken invariant ends the process with the client's assertion text on standard error.
TEST(ConsistencyCheckDeathTest, ReportsExpressionFileAndLine) {
    // The threadsafe style re-runs the test binary for each death check, so no process that may
    // already be multithreaded gets forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryConnection out;
    SerialStream writer(&out);
    // 256 does not fit in the single count byte.
    EXPECT_DEATH(writer << Serializer::Count{256},
                 "^Assertion failure: \"n < 256\", file [^,]*serializer\\.cpp, line [0-9]+\n$");

    // A response is read only once: a second read of the same object breaks the check.
    MemoryConnection in(Bytes{4, 0, 0, 0xE5, 0xF7, 1, 1, 0});  // status, sequence 1, empty text
    SerialStream reader(&in);
    RespOpenCover response;
    // Deserialize starts at the status, because the factory reads the code. The first read stores
    // the error text, even an empty one, so the second read trips the check.
    response.Deserialize(reader);
    ASSERT_TRUE(reader.Good());
    EXPECT_DEATH(response.Deserialize(reader),
                 "^Assertion failure: \"!obj._errorDescription\", file [^,]*responses\\.cpp, line [0-9]+\n$");
}
