/*
 * Builds a node tree by repeating one step until it returns null. A step stores the text before
 * the next '<' in the current node, handles the markup after it and returns the node to go on
 * with: a new child, the parent or the same node. The Skip methods collect bytes through NextChar
 * in a buffer the steps share.
 */
#include "tests/xml/ReferenceReader.h"

#include "platform/TextUtils.h"
#include "xml/MarkupText.h"

#include <string>

namespace zyn::xmltest {

namespace {

class TModel {
public:
    explicit TModel(TStream& Stream) : FStream(Stream) {}

    // One step; returns the node of the next step, nullptr when the scan ends.
    TZynXMLNode* ParseLevel(TZynXMLNode* Node) {
        FCh = ' ';
        FBuffer.clear();
        if (!Node)
            return nullptr;
        // Text and tags after a self-closed node belong to its parent.
        if (Node->FSelfClosed) {
            Node = Node->FParent;
            if (!Node)
                return nullptr;
        }
        SkipTo('<');
        std::string text(TrimView(FBuffer));
        text.resize(xml::DecodeReferences(text.data(), text.size()));
        // Replaces earlier text: "lead <a>x</a> tail" leaves "tail" in the root.
        Node->FValue.assign(text);
        FBuffer.clear();
        if (!NextChar())
            return nullptr;
        if (FCh == '!') {
            if (!NextChar())
                return nullptr;
            if (FCh == '-')
                SkipToPair('-', '-', '>');
            else if (FCh == '[')
                SkipToPair(']', ']', '>');
            else
                SkipTo('>');
            return Node;
        }
        if (FCh == '/')
            return SkipTo('>') ? Node->FParent : nullptr;
        if (!SkipTo('>'))
            return nullptr;
        auto* child = new TZynXMLNode;
        // SkipTo leaves the '>' in FCh, outside the buffer, so it is added back.
        child->ParseTag(TrimView(FBuffer + ">"));
        Node->AddChild(child);
        return child;
    }

private:
    bool NextChar() {
        // Storing the old byte before reading keeps the last one when the stream ends.
        FBuffer.push_back(FCh);
        char c;
        if (FStream.Read(&c, 1) != 1)
            return false;
        FCh = c;
        while (FCh == '\r' || FCh == '\n') {
            if (FStream.Read(&c, 1) != 1)
                return false;
            FCh = c;
        }
        return true;
    }
    bool SkipTo(char Terminator) {
        for (;;) {
            if (!NextChar())
                return false;
            if (FCh == Terminator)
                return true;
        }
    }
    bool SkipToPair(char First, char Second, char Terminator) {
        for (;;) {
            if (!SkipTo(Terminator))
                return false;
            // The buffer ends just before the terminator, so a '>' inside a comment fails this
            // test and the scan goes on.
            const std::size_t n = FBuffer.size();
            if (n >= 2 && FBuffer[n - 2] == First && FBuffer[n - 1] == Second)
                return true;
        }
    }

    TStream& FStream;
    char FCh = ' ';
    std::string FBuffer;
};

} // namespace

void ReferenceLoad(TZynXMLNode& Root, TStream& Stream) {
    Root.Clear();
    TModel model(Stream);
    TZynXMLNode* node = &Root;
    while (node)
        node = model.ParseLevel(node);
}

} // namespace zyn::xmltest
