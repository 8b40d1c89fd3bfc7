// The byte connection under the emulator protocol: an abstract connection, its TCP form whose
// behaviour lives in exchangeable state objects, and the error state the stream consults.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/socket.h"

namespace emucontrol {

// Error state of a connection: only the failed bit (2) is ever set.
class ConnectionStatus {
public:
    virtual ~ConnectionStatus() = default;
    virtual int IsBad() = 0;
    virtual int IsFailed() = 0;
};

class ConnectionStatusP : public ConnectionStatus {
public:
    int IsBad() override { return (state_ & 4) ? 1 : 0; }
    int IsFailed() override { return (state_ & 2) ? 1 : 0; }
    virtual uint32_t SetState(uint32_t bits) {
        state_ |= bits;
        return bits;
    }
    virtual void Clear() { state_ = 0; }

private:
    uint32_t state_ = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Up to length bytes; with exact, all of them. *received (may be null) gets the count.
    virtual int Read(void* buffer, int length, bool exact, int* received) = 0;
    virtual int Write(const void* buffer, int length) = 0;
    virtual int Flush() = 0;

    ConnectionStatus* status = nullptr;  // not owned here
};

class NetConnection;

// The behaviour of a NetConnection in one of its states; every operation not overridden
// returns -1 and does nothing. The states hold no data and are shared by all connections.
class NetConnectionState {
public:
    virtual int Read(NetConnection& c, void* buffer, int length, bool exact, int* received);
    virtual int Write(NetConnection& c, const void* buffer, int length);
    virtual int Flush(NetConnection& c);
    virtual int Listen(NetConnection& c, uint16_t port, int bufferSize);
    virtual int Connect(NetConnection& c, const char* host, uint16_t port, int bufferSize);
    virtual int Close(NetConnection& c);

protected:
    ~NetConnectionState() = default;
    static void ChangeState(NetConnection& c, NetConnectionState* next);
};

class NetConnectionClosed : public NetConnectionState {
public:
    static NetConnectionClosed* Instance();
    int Listen(NetConnection& c, uint16_t port, int bufferSize) override;
    int Connect(NetConnection& c, const char* host, uint16_t port, int bufferSize) override;
};

class NetConnectionOpened : public NetConnectionState {
public:
    static NetConnectionOpened* Instance();
    int Read(NetConnection& c, void* buffer, int length, bool exact, int* received) override;
    int Write(NetConnection& c, const void* buffer, int length) override;
    int Flush(NetConnection& c) override;
    int Close(NetConnection& c) override;
};

class NetConnectionOpenedBuffered : public NetConnectionOpened {
public:
    static NetConnectionOpenedBuffered* Instance();
    int Write(NetConnection& c, const void* buffer, int length) override;
    int Flush(NetConnection& c) override;
    int Close(NetConnection& c) override;
};

class NetConnection : public Connection {
public:
    NetConnection();
    ~NetConnection() override;  // neither closes nor sends: the owner closes first
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    int Read(void* buffer, int length, bool exact, int* received) override;
    int Write(const void* buffer, int length) override;
    int Flush() override;
    virtual int Listen(uint16_t port, int bufferSize);
    virtual int Connect(const char* host, uint16_t port, int bufferSize);
    virtual int Close();

    bool IsOpen() const { return socket.valid(); }

    platform::net::Socket socket;     // the connected socket ("no socket" is -1)
    platform::net::Socket listening;  // used only by Listen
    NetConnectionState* state;
    ConnectionStatusP* ownedStatus;
    int bufferSize = 0;
    int freeSpace = 0;
    int collected = 0;
    uint8_t* buffer = nullptr;
    uint8_t* writePosition = nullptr;

    // Bytes received ahead of the reads that ask for them: a response comes in one piece and is
    // then read value by value from here, one receive for all its values.
    static constexpr int kInboxSize = 4096;
    uint8_t inbox[kInboxSize]{};
    int inboxStart = 0;
    int inboxEnd = 0;
};

}  // namespace emucontrol
