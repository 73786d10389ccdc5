// Any bytes as a graph text file: the reader fails only with "Invalid numeric input", a refused
// long formula or refused points, never hands over more than the file can hold, and never more
// points than it told after the range.

#include "files/graph_readers.h"

#include "checking_receiver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    MemorySource source(data, size);
    // The last byte is the receiver's room, so that both refusals and reads near the bound occur.
    CheckingReceiver receiver(size == 0 ? 0 : data[size - 1]);
    using Step = CheckingReceiver::Step;
    try {
        ReadGraphText(source, receiver);
    } catch (const GraphFileError &e) {
        if (e.reason() == GraphFileError::Reason::FormulaTooLong)
            CheckingReceiver::expect(receiver.step() == Step::Opened);
        else
            CheckingReceiver::expect(e.reason() == GraphFileError::Reason::PointsBeyondMemory &&
                                     receiver.refused() && receiver.step() == Step::Range);
        return 0;
    } catch (const InOutError &e) {
        CheckingReceiver::expect(e.number() == 106 && receiver.step() >= Step::Formula);
        return 0;
    }
    CheckingReceiver::expect(receiver.step() == Step::Ended);
    CheckingReceiver::expect(receiver.formulaLength() <= size);
    // Every point takes at least one character of the file, and the reader told them after the
    // range.
    CheckingReceiver::expect(receiver.points() <= size);
    CheckingReceiver::expect(receiver.stepWhenTold() == Step::Range && receiver.pointsTold());
    return 0;
}
