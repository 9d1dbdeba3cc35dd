// Any bytes into the reader, then the searches and the description of every
// node of the tree. The same bytes also go through the byte-at-a-time model
// of the scanner, through a stream read in small pieces and through a block
// read while it is still being appended to: all must build the same tree
// (and the first three stop at the same byte). Then the input with one long
// run of a byte put in goes the same ways, the block cut anywhere.
#include "tests/xml/ReferenceReader.h"
#include "tests/xml/TreeDump.h"
#include "xml/ZynXML.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zyn;

// Keeps its bytes to itself and hands out at most Piece bytes per read.
class TPieceStream final : public TStream {
public:
    TPieceStream(const char* Data, std::size_t Size, std::size_t Piece)
        : FData(Data), FSize(Size), FPiece(Piece) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(FSize); }
    std::int64_t Position() const override { return FPos; }
    void SetPosition(std::int64_t Pos) override { FPos = Pos < 0 ? 0 : Pos; }
    void SetSize(std::int64_t) override {}
    std::size_t Read(void* Buffer, std::size_t Count) override {
        if (FPos >= Size())
            return 0;
        std::size_t n = Count < FPiece ? Count : FPiece;
        n = std::min(n, static_cast<std::size_t>(Size() - FPos));
        std::memcpy(Buffer, FData + FPos, n);
        FPos += static_cast<std::int64_t>(n);
        return n;
    }
    void Write(const void*, std::size_t) override {}
    using TStream::Write;

private:
    const char* FData;
    std::size_t FSize;
    std::size_t FPiece;
    std::int64_t FPos = 0;
};

void Fail(const char* What, const std::string& A, const std::string& B) {
    std::fprintf(stderr, "%s differ:\n--- reader\n%s\n--- other\n%s\n", What, A.c_str(), B.c_str());
    std::abort();
}

void Exercise(TZynXMLNode& Root) {
    std::vector<TZynXMLNode*> stack{&Root};
    std::size_t described = 0;
    while (!stack.empty()) {
        TZynXMLNode* n = stack.back();
        stack.pop_back();
        described += n->Describe().size();
        (void)n->NameContains(":RESPONSE");
        (void)n->FindNode(":HREF", TFindOptions::FromBits(3), 10);
        (void)n->FindNode("MULTISTATUS", TFindOptions::FromBits(7), 8);
        (void)n->FindNode(n->FName.view(), TFindOptions::FromBits(1), 4);
        for (TZynXMLNode* c : n->FChildren)
            stack.push_back(c);
    }
    if (described == 0)
        std::abort(); // the root alone describes itself in 25 bytes
}

// Reads Body while it arrives in pieces whose ends a small generator seeded
// with Seed chooses (from one byte to a few kilobytes: anywhere inside a
// construct), and fails unless the tree is the one of the whole body.
void CompareAppended(TZynXMLReader& Reader, const std::string& Body, const std::string& Tree,
                     std::uint32_t Seed, const char* What) {
    Reader.BeginAppended();
    std::uint32_t state = Seed | 1;
    std::size_t at = 0;
    while (at < Body.size()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        at += 1 + (state & 1 ? state % 7 : state % 4096);
        Reader.ReadAppended(Body.data(), std::min(at, Body.size()));
    }
    Reader.EndAppended(Body.data(), Body.size());
    const std::string appended = xmltest::ExactTree(*Reader.FRoot);
    if (appended != Tree)
        Fail(What, Tree, appended);
}

// Reads Body streaming the children of its first element whose name holds
// "multistatus" (as a listing without the tree reads it), in pieces, the
// bytes read dropped; fails unless those children and what is left are
// those of Whole, the body's whole tree (whose children go meanwhile).
void CompareStreamed(const std::string& Body, TZynXMLReader& Whole) {
    std::string children;
    if (TZynXMLNode* parent = Whole.FRoot->FindNode("MULTISTATUS", TFindOptions::FromBits(3), 10)) {
        for (const TZynXMLNode* c : parent->FChildren)
            children += xmltest::ExactTree(*c) + "\n--\n";
        parent->FChildren.Clear();
    }
    const std::string rest = xmltest::DumpTree(*Whole.FRoot);
    TZynXMLReader streaming;
    std::string streamed;
    streaming.SetChildSink("multistatus", 10, [&](const TZynXMLNode& Child) {
        streamed += xmltest::ExactTree(Child) + "\n--\n";
    });
    streaming.BeginAppended();
    std::string block;
    const std::size_t step = 1 + Body.size() % 11;
    for (std::size_t at = 0; at < Body.size(); at += step) {
        block.append(Body, at, step);
        streaming.ReadAppended(block.data(), block.size());
        block.erase(0, streaming.DropAppended());
    }
    streaming.EndAppended(block.data(), block.size());
    if (streamed != children)
        Fail("streamed children and the whole tree's", children, streamed);
    const std::string left = xmltest::DumpTree(*streaming.FRoot);
    if (left != rest)
        Fail("the tree left after streaming and the whole tree without them", rest, left);
}

// The input with one long run of a byte put in: a text, name, attribute
// value, comment or section far longer than the pieces it arrives in. The
// first four bytes choose where, which byte and how long (up to 64 KiB).
std::string WithLongRun(const char* Bytes, std::size_t Size) {
    const auto at = static_cast<std::size_t>(static_cast<unsigned char>(Bytes[0]) |
                                             static_cast<unsigned char>(Bytes[1]) << 8);
    const char fill = Bytes[2];
    const std::size_t run = (1 + static_cast<unsigned char>(Bytes[3])) * 256;
    const std::string rest(Bytes + 4, Size - 4);
    const std::size_t cut = rest.empty() ? 0 : at % (rest.size() + 1);
    return rest.substr(0, cut) + std::string(run, fill) + rest.substr(cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const char* bytes = reinterpret_cast<const char*>(Data);
    // One reader for every input, as the client keeps it: each load frees the
    // tree of the one before.
    static TZynXMLReader reader;
    TMemoryStream memory(std::string_view(bytes, Size));
    reader.LoadFromStream(memory);
    Exercise(*reader.FRoot);

    if (Size > 64 * 1024)
        return 0;
    const std::string tree = xmltest::ExactTree(*reader.FRoot);
    const std::int64_t stop = memory.Position();

    TMemoryStream again(std::string_view(bytes, Size));
    TZynXMLNode model;
    xmltest::ReferenceLoad(model, again);
    const std::string modelTree = xmltest::ExactTree(model);
    if (tree != modelTree)
        Fail("trees of the reader and the byte model", tree, modelTree);
    if (again.Position() != stop)
        Fail("stop positions", std::to_string(stop), std::to_string(again.Position()));

    TPieceStream pieces(bytes, Size, 1 + Size % 5);
    TZynXMLReader other;
    other.LoadFromStream(pieces);
    const std::string piecesTree = xmltest::ExactTree(*other.FRoot);
    if (tree != piecesTree)
        Fail("trees from memory and from pieces", tree, piecesTree);
    if (pieces.Position() != stop)
        Fail("stop positions of pieces", std::to_string(stop), std::to_string(pieces.Position()));

    // As a listing reads its answer while it arrives: the block grows (and
    // moves) piece by piece, and the reader looks after each piece.
    other.BeginAppended();
    std::string block;
    const std::size_t step = 1 + Size % 13;
    for (std::size_t at = 0; at < Size; at += step) {
        block.append(bytes + at, std::min(step, Size - at));
        block.shrink_to_fit();
        other.ReadAppended(block.data(), block.size());
    }
    other.EndAppended(block.data(), block.size());
    const std::string appendedTree = xmltest::ExactTree(*other.FRoot);
    if (tree != appendedTree)
        Fail("trees from memory and read while arriving", tree, appendedTree);
    CompareAppended(other, std::string(bytes, Size), tree,
                    static_cast<std::uint32_t>(Size) * 40503u,
                    "trees from memory and read while arriving in pieces of any size");
    CompareStreamed(std::string(bytes, Size), other);

    // A long construct, whole, from pieces and while arriving.
    if (Size < 4)
        return 0;
    const std::string body = WithLongRun(bytes, Size);
    TMemoryStream longMemory(body);
    reader.LoadFromStream(longMemory);
    const std::string longTree = xmltest::ExactTree(*reader.FRoot);
    TPieceStream longPieces(body.data(), body.size(),
                            61 + static_cast<unsigned char>(bytes[1]) * 61);
    other.LoadFromStream(longPieces);
    const std::string longPiecesTree = xmltest::ExactTree(*other.FRoot);
    if (longPiecesTree != longTree)
        Fail("trees of a long construct from memory and from pieces", longTree, longPiecesTree);
    if (longPieces.Position() != longMemory.Position())
        Fail("stop positions of a long construct", std::to_string(longMemory.Position()),
             std::to_string(longPieces.Position()));
    CompareAppended(other, body, longTree, static_cast<std::uint32_t>(body.size()) ^ 0x9E3779B9u,
                    "trees of a long construct from memory and read while arriving");
    return 0;
}
