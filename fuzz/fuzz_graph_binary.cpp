// Any bytes as a graph file: the reader fails with its errors or reads the whole file, never more.

#include "files/graph_readers.h"

#include "checking_receiver.h"
#include "expr/MyMath.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MemorySource source(data, size);
    CheckingReceiver receiver;
    try {
        ReadGraphBinary(source, receiver);
    } catch (const GraphFileError &e) {
        CheckingReceiver::expect(e.reason() == GraphFileError::Reason::FormulaTooLong &&
                                 receiver.step() == CheckingReceiver::Step::Opened);
        return 0;
    } catch (const InOutError &) {
        CheckingReceiver::expect(receiver.step() != CheckingReceiver::Step::Ended);
        return 0;
    } catch (const InvalidOpError &) {
        CheckingReceiver::expect(receiver.step() == CheckingReceiver::Step::Opened);
        return 0;
    }
    // A whole read took every whole record and left at most a tail of 1 to 9 bytes.
    CheckingReceiver::expect(receiver.step() == CheckingReceiver::Step::Ended);
    CheckingReceiver::expect(10 * (receiver.formulaLength() + 4 + 2 * receiver.points()) == size - size % 10);
    return 0;
}
