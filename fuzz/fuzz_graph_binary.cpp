// Any bytes as a graph file: the reader fails with its errors or reads the whole file, never more,
// and tells the points of the whole file before its formula.

#include "files/graph_readers.h"

#include "checking_receiver.h"
#include "expr/MyMath.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    MemorySource source(data, size);
    // The last byte is the receiver's room, so that both refusals and reads near the bound occur.
    CheckingReceiver receiver(size == 0 ? 0 : data[size - 1]);
    using Step = CheckingReceiver::Step;
    try {
        ReadGraphBinary(source, receiver);
    } catch (const GraphFileError &e) {
        if (e.reason() == GraphFileError::Reason::FormulaTooLong)
            CheckingReceiver::expect(receiver.step() == Step::Opened && !receiver.pointsTold());
        else
            CheckingReceiver::expect(e.reason() == GraphFileError::Reason::PointsBeyondMemory &&
                                     receiver.refused() && receiver.step() == Step::Opened);
        return 0;
    } catch (const InOutError &) {
        CheckingReceiver::expect(receiver.step() != Step::Ended);
        return 0;
    } catch (const InvalidOpError &) {
        CheckingReceiver::expect(receiver.step() == Step::Opened);
        return 0;
    }
    // A whole read took every whole record and left at most a tail of 1 to 9 bytes; it held exactly
    // the points told.
    CheckingReceiver::expect(receiver.step() == Step::Ended);
    CheckingReceiver::expect(10 * (receiver.formulaLength() + 4 + 2 * receiver.points()) ==
                             size - size % 10);
    CheckingReceiver::expect(receiver.stepWhenTold() == Step::Opened &&
                             receiver.pointsTold() == receiver.points());
    return 0;
}
