#pragma once
// The two readers over any byte source, for the file operations and for feeding them from memory.

#include "files/byte_source.h"
#include "files/graph_files.h"

// Both tell the receiver that the file is open, then read as the public readers do; at the end they
// close the source before telling the receiver that the end was reached.
void ReadGraphBinary(ByteSource &source, GraphReceiver &receiver);
void ReadGraphText(ByteSource &source, GraphReceiver &receiver);
