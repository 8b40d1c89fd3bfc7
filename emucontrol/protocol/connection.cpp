/*
 * Implements the TCP connection as a state machine. Each NetConnection points at one of three
 * shared, stateless state objects, and its public calls forward to that state, so a call the state
 * does not support returns -1. Closed accepts only Connect or Listen, which on success move it to
 * Opened, or to OpenedBuffered when a send buffer size above zero is given. Close moves either
 * opened state back to Closed. Reads in both opened states go through the connection's inbox, one
 * receive at a time, and the buffered state also collects writes until Flush sends them. Receive
 * and send failures set the failed bit in the connection's own status object, which outlives every
 * state change.
 */
#include "emucontrol/protocol/connection.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace emucontrol {

namespace net = platform::net;

// These are the fallbacks for an operation the current state does not support: nothing is touched
// and -1 is returned, for example on Read while closed or on Connect while opened.
int NetConnectionState::Read(NetConnection&, void*, int, bool, int*) { return -1; }
int NetConnectionState::Write(NetConnection&, const void*, int) { return -1; }
int NetConnectionState::Flush(NetConnection&) { return -1; }
int NetConnectionState::Listen(NetConnection&, uint16_t, int) { return -1; }
int NetConnectionState::Connect(NetConnection&, const char*, uint16_t, int) { return -1; }
int NetConnectionState::Close(NetConnection&) { return -1; }

void NetConnectionState::ChangeState(NetConnection& c, NetConnectionState* next) { c.state = next; }

// Each state is one function-local static, created on first use and shared by every connection;
// all per-connection data lives in the NetConnection itself.
NetConnectionClosed* NetConnectionClosed::Instance() {
    static NetConnectionClosed state;
    return &state;
}

NetConnectionOpened* NetConnectionOpened::Instance() {
    static NetConnectionOpened state;
    return &state;
}

NetConnectionOpenedBuffered* NetConnectionOpenedBuffered::Instance() {
    static NetConnectionOpenedBuffered state;
    return &state;
}

namespace {

// Steps 1 and 2 of Connect and Listen: the send buffer.
bool SetUpBuffer(NetConnection& c, int bufferSize) {
    // The new buffer is allocated before the old one is freed, so if allocation fails the
    // connection keeps its former buffer and fields untouched. With a size of zero or less nothing
    // is allocated, bufferSize and freeSpace become 0, and writePosition points at whatever buffer
    // the connection already holds.
    if (bufferSize > 0) {
        auto* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize)];
        if (!bytes) return false;
        delete[] c.buffer;
        c.buffer = bytes;
    }
    c.bufferSize = bufferSize > 0 ? bufferSize : 0;
    c.freeSpace = c.bufferSize;
    c.collected = 0;
    c.writePosition = c.buffer;
    return true;
}

void ReleaseBuffer(NetConnection& c) {
    delete[] c.buffer;
    c.buffer = nullptr;
    c.writePosition = nullptr;
    c.bufferSize = c.freeSpace = c.collected = 0;
}

// A positive size selects the buffered state, whose writes collect in the buffer set up by
// SetUpBuffer; otherwise writes go straight to the socket.
NetConnectionState* OpenedState(int bufferSize) {
    if (bufferSize > 0) return NetConnectionOpenedBuffered::Instance();
    return NetConnectionOpened::Instance();
}

}  // namespace

int NetConnectionClosed::Connect(NetConnection& c, const char* host, uint16_t port, int bufferSize) {
    if (!SetUpBuffer(c, bufferSize)) return -1;
    // A name, else a dotted address; the all-ones address is refused like an unknown name.
    const platform::Result<uint32_t> address =
        host ? net::resolveIpv4(host) : platform::Result<uint32_t>(platform::StatusCode::HostUnknown);
    if (!address || *address == 0xFFFFFFFFu) {
        ReleaseBuffer(c);
        return -1;
    }
    platform::Result<net::StartedConnect> started = net::startConnect(*address, port);
    platform::Status status = started.status();
    // A connect that did not finish at once is waited for with a timeout of -1. If startConnect
    // itself failed, its status is already bad, and the check below stops before the socket it
    // lacks is touched.
    if (started && !started->connected) status = net::waitConnected(started->socket, -1);
    if (!status || !net::setBlocking(started->socket, true)) {
        ReleaseBuffer(c);  // a failed connect keeps no socket and no buffer
        return -1;
    }
    // Every request waits for its answer: small writes must not wait for a delayed ACK. Without the
    // option they only wait longer; the stream is the same.
    platform::ignoreStatus(net::setNodelay(started->socket, true));
    c.socket = std::move(started->socket);
    // The inbox is emptied and the failed bit cleared, so nothing left from an earlier connection
    // is read or reported on this one.
    c.inboxStart = c.inboxEnd = 0;
    c.ownedStatus->Clear();
    ChangeState(c, OpenedState(bufferSize));
    return 0;
}

int NetConnectionClosed::Listen(NetConnection& c, uint16_t port, int bufferSize) {
    if (!SetUpBuffer(c, bufferSize)) return -1;
    platform::Result<net::Socket> listening = net::listenTcp(port, net::BindAddress::Loopback, 1);
    // The return code tells where setup stopped: 1 when the listening socket could not be made, 2
    // when binding the loopback port failed, 3 for any later listen step; a failed accept returns
    // -1 instead.
    if (!listening) {
        const net::ListenStep step = net::listenStepOf(listening.status());
        return step == net::ListenStep::Socket ? 1 : step == net::ListenStep::Bind ? 2 : 3;
    }
    c.listening = std::move(*listening);
    // Only one peer is accepted: the listening socket, made with a backlog of 1, is shut down and
    // dropped right after, so a second client needs another Listen call.
    platform::Result<net::Socket> accepted = net::acceptTcp(c.listening, -1);
    platform::ignoreStatus(net::shutdownSocket(c.listening, net::Direction::Both));  // it is closed next
    c.listening.reset();
    if (!accepted) return -1;
    platform::ignoreStatus(net::setNodelay(*accepted, true));  // as for a connect
    c.socket = std::move(*accepted);
    c.inboxStart = c.inboxEnd = 0;
    c.ownedStatus->Clear();
    ChangeState(c, OpenedState(bufferSize));
    return 0;
}

namespace {

// Moves up to `length` received bytes from the inbox into `into`; the count moved.
size_t TakeFromInbox(NetConnection& c, uint8_t* into, size_t length) {
    // For example, with inboxStart 10, inboxEnd 30 and length 50, it copies 20 bytes and leaves
    // start equal to end, the inbox empty.
    const size_t n = std::min(length, static_cast<size_t>(c.inboxEnd - c.inboxStart));
    std::memcpy(into, c.inbox + c.inboxStart, n);
    c.inboxStart += static_cast<int>(n);
    return n;
}

// One receive of whatever has arrived, into the empty inbox.
platform::Result<size_t> FillInbox(NetConnection& c) {
    // Resetting both ends first discards nothing, because every caller reaches this only after
    // TakeFromInbox has drained the inbox; after a failed receive the inbox stays empty.
    c.inboxStart = c.inboxEnd = 0;
    platform::Result<size_t> got = net::recvSome(c.socket, c.inbox, NetConnection::kInboxSize, -1);
    if (got) c.inboxEnd = static_cast<int>(*got);
    return got;
}

}  // namespace

int NetConnectionOpened::Read(NetConnection& c, void* buffer, int length, bool exact, int* received) {
    auto* into = static_cast<uint8_t*>(buffer);
    // A negative length counts as 0: nothing is received and a count of 0 is reported.
    const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
    // Without exact, buffered bytes are handed out first and the socket is read only when none
    // were buffered, so fewer bytes than asked may come back. A closed peer yields 1 with
    // *received 0; any other receive error yields -1 with *received -1 and the failed bit set.
    if (!exact) {
        size_t got = TakeFromInbox(c, into, wanted);
        if (got == 0 && wanted > 0) {
            const platform::Result<size_t> filled = FillInbox(c);
            const bool closed = filled.code() == platform::StatusCode::Closed;
            if (!filled) {
                if (received) *received = closed ? 0 : -1;
                if (closed) return 1;
                c.ownedStatus->SetState(2);
                return -1;
            }
            got = TakeFromInbox(c, into, wanted);
        }
        if (received) *received = static_cast<int>(got);
        return 0;
    }
    // With exact, receives repeat until length bytes have arrived. Any receive failure, a closed
    // peer included, sets the failed bit and ends the loop, yet 0 is still returned, so callers
    // learn of the shortfall only from *received or from the status.
    size_t got = TakeFromInbox(c, into, wanted);
    while (got < wanted) {
        if (!FillInbox(c)) {
            c.ownedStatus->SetState(2);
            break;
        }
        got += TakeFromInbox(c, into + got, wanted - got);
    }
    if (received) *received = static_cast<int>(got);
    return 0;
}

// The bytes are sent at once, with no buffering; a failed send returns -1 here without setting the
// failed bit.
int NetConnectionOpened::Write(NetConnection& c, const void* buffer, int length) {
    if (length <= 0) return 0;
    return net::sendAll(c.socket, buffer, static_cast<size_t>(length), -1).ok() ? 0 : -1;
}

// The unbuffered state holds nothing back, so there is nothing to send.
int NetConnectionOpened::Flush(NetConnection&) { return 0; }

int NetConnectionOpened::Close(NetConnection& c) {
    c.inboxStart = c.inboxEnd = 0;  // what was received and not read goes with the connection
    // The connection is given up whatever the two report: the socket is gone either way.
    platform::ignoreStatus(net::shutdownSocket(c.socket, net::Direction::Both));
    platform::ignoreStatus(net::drainAndClose(c.socket));
    ChangeState(c, NetConnectionClosed::Instance());
    return 0;
}

// Bytes are copied into the buffer and go out only when it fills or Flush is called. For example,
// with bufferSize 8 and 6 collected, writing 5 copies 2, flushes all 8, then copies the last 3.
int NetConnectionOpenedBuffered::Write(NetConnection& c, const void* buffer, int length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int left = length > 0 ? length : 0;
    while (left > 0) {
        if (c.freeSpace == 0) {
            int flushed = Flush(c);
            // The failed flush has already dropped the collected bytes, and the rest of this write
            // is not copied.
            if (flushed < 0) return flushed;
        }
        int n = left < c.freeSpace ? left : c.freeSpace;
        std::memcpy(c.writePosition, bytes, static_cast<size_t>(n));
        c.writePosition += n;
        c.freeSpace -= n;
        c.collected += n;
        bytes += n;
        left -= n;
    }
    return 0;
}

// Returns the number of bytes sent, 0 when none were collected, or -1 with the failed bit set when
// not all of them went out. In every case the buffer is emptied afterwards, so unsent bytes are
// never retried.
int NetConnectionOpenedBuffered::Flush(NetConnection& c) {
    int result = 0;
    if (c.collected > 0) {
        size_t sent = 0;
        const platform::Status status = net::sendAll(c.socket, c.buffer, static_cast<size_t>(c.collected), -1, &sent);
        if (!status || sent != static_cast<size_t>(c.collected)) {
            c.ownedStatus->SetState(2);
            result = -1;
        } else {
            result = static_cast<int>(sent);
        }
    }
    c.writePosition = c.buffer;
    c.freeSpace = c.bufferSize;
    c.collected = 0;
    return result;
}

int NetConnectionOpenedBuffered::Close(NetConnection& c) {
    ReleaseBuffer(c);  // collected bytes are dropped, not sent
    return NetConnectionOpened::Close(c);
}

// status is the interface's view of this same owned object, created once per connection, so a
// failed bit persists across Close until the next successful Connect or Listen clears it.
NetConnection::NetConnection() : state(NetConnectionClosed::Instance()), ownedStatus(new ConnectionStatusP) {
    status = ownedStatus;
}

NetConnection::~NetConnection() {
    delete ownedStatus;
    ownedStatus = nullptr;
    status = nullptr;
    delete[] buffer;
}

// Each call is handed to the current state, which may swap itself for another through ChangeState.
int NetConnection::Read(void* b, int length, bool exact, int* received) {
    return state->Read(*this, b, length, exact, received);
}
int NetConnection::Write(const void* b, int length) { return state->Write(*this, b, length); }
int NetConnection::Flush() { return state->Flush(*this); }
int NetConnection::Listen(uint16_t port, int size) { return state->Listen(*this, port, size); }
int NetConnection::Connect(const char* host, uint16_t port, int size) {
    return state->Connect(*this, host, port, size);
}
int NetConnection::Close() { return state->Close(*this); }

}  // namespace emucontrol
