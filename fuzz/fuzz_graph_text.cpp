// Any bytes as a graph text file: the reader fails only with "Invalid numeric input" or a refused
// long formula, and never hands over more than the file can hold.

#include "files/graph_readers.h"

#include "checking_receiver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MemorySource source(data, size);
    CheckingReceiver receiver;
    try {
        ReadGraphText(source, receiver);
    } catch (const GraphFileError &e) {
        CheckingReceiver::expect(e.reason() == GraphFileError::Reason::FormulaTooLong &&
                                 receiver.step() == CheckingReceiver::Step::Opened);
        return 0;
    } catch (const InOutError &e) {
        CheckingReceiver::expect(e.number() == 106 && receiver.step() >= CheckingReceiver::Step::Formula);
        return 0;
    }
    CheckingReceiver::expect(receiver.step() == CheckingReceiver::Step::Ended);
    CheckingReceiver::expect(receiver.formulaLength() <= size);
    // Every point takes at least one character of the file.
    CheckingReceiver::expect(receiver.points() <= size);
    return 0;
}
