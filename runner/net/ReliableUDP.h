// Reliable UDP: an optional layer of UDP sockets (network_set_config options 2 and 3). Each
// payload goes out in a datagram with a header of a checksum, a kind and an id, and is kept until
// the receiver acknowledges its id, resent when no acknowledgement comes in time; every datagram a
// reliable socket receives passes a filter that checks the checksum, drops repeated ids, handles
// acknowledgements and strips the header.
//
// Datagram header, little-endian 32-bit words: checksum (CalcCRC of every byte after it), kind
// (0 unreliable, 1 reliable, 2 acknowledgement; only the byte at offset 4 is read), id (kinds 1
// and 2). Payload at offset 8 for kind 0, 12 for kind 1; kind 2 carries acknowledged ids.
//
// Main thread only, under "SocketMutex".
#pragma once

#include <cstdint>

extern float g_rely_resend_time;  // seconds before an unacknowledged datagram is resent (3.0)
extern float g_ack_send_time;     // seconds between acknowledgements to one peer (1.0)
extern uint32_t g_nextPacketId;   // one counter for every reliable and acknowledgement datagram

// Sends size bytes of the buffer as a reliable datagram and keeps it; the payload bytes sent, -4
// when the send took no more than the header, or the negative send result less 12.
int RelySendReliable(int socketId, const char* address, int port, int buffer, int size);
int RelySendAckPacket(int socketId, const char* address, int port, int payloadBuffer);
int RelySendUnreliable(int socketId, const char* address, int port, int buffer);
// A plain datagram of size bytes of the buffer (its used size for -1) on the socket of that id;
// -1 when the buffer or the socket does not exist.
int RelySendData(int socketId, const char* address, int port, int buffer, int size);
// The payload's start inside data, or null when the datagram was dropped or carried only
// acknowledgements. Reads only the size bytes at data.
unsigned char* RelyFilterIncomingPacket(int socketId, unsigned char* data, int size, const char* address, int port);
// Records a received id; false when it was received before.
bool RelyAckAdd(int socketId, const char* address, int port, uint32_t id);
// Due acknowledgements, then at most one overdue datagram resent.
void RelyTick();
void RelyConfig(const char* key, const char* value);
// Datagrams sent and not yet acknowledged; whether the one of that id is among them.
int RelyPendingCount();
bool RelyIsPending(uint32_t id);
// Forgets every kept datagram and peer (tests, shut-down).
void RelyReset();
