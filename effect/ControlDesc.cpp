/*
 * Keeps each control record's five texts in its own fixed buffers across copies, reads a record's
 * bound variable by data type, owns records in a singly linked list, and picks items out of
 * comma-separated lists. A copy first assigns the plain fields through the ControlDescFields base,
 * then copies the texts and points the text pointers back at the destination's buffers.
 * ControlList walks its links from the head for append, count and at, so each costs time in
 * proportion to the list length.
 */
#include "effect/ControlDesc.h"

#include <cstring>
#include <string>

namespace doziza_effect {

namespace {

// Copies at most capacity - 1 characters of text (null reads as empty) and terminates.
void copyText(char* destination, const char* text, int capacity) {
    size_t n = 0;
    if (text != nullptr) {
        // strnlen stops at capacity - 1, so a 2000-character text keeps its first 1023 characters
        // and the terminator goes at index 1023.
        n = strnlen(text, static_cast<size_t>(capacity - 1));
        std::memmove(destination, text, n);
    }
    destination[n] = '\0';
}

} // namespace

// Each text pointer starts at its own buffer, and each buffer is zeroed, so all five texts begin
// as empty strings.
CControlDesc::CControlDesc()
    : name(nameBuffer), units(unitsBuffer), variableName(variableNameBuffer),
      meterVariableName(meterVariableNameBuffer), enumStrings(enumStringsBuffer), nameBuffer{}, unitsBuffer{},
      variableNameBuffer{}, meterVariableNameBuffer{}, enumStringsBuffer{} {}

// Delegating first points the texts at this record's buffers; the base assignment then copies the
// plain fields, including the variable pointers, so both records stay bound to the same variables.
CControlDesc::CControlDesc(const CControlDesc& source) : CControlDesc() {
    static_cast<ControlDescFields&>(*this) = source;
    copyTexts(source);
}

CControlDesc& CControlDesc::operator=(const CControlDesc& source) {
    if (this != &source) {
        static_cast<ControlDescFields&>(*this) = source;
        copyTexts(source);
    }
    return *this;
}

void CControlDesc::copyTexts(const CControlDesc& source) {
    // memmove inside copyText keeps this safe even if a source text points into our buffer.
    copyText(nameBuffer, source.name, kTextCapacity);
    copyText(unitsBuffer, source.units, kTextCapacity);
    copyText(variableNameBuffer, source.variableName, kTextCapacity);
    copyText(meterVariableNameBuffer, source.meterVariableName, kTextCapacity);
    copyText(enumStringsBuffer, source.enumStrings, kTextCapacity);
    // Assigning a literal to name, as CPlugIn's constructor does, only repoints it; resetting the
    // pointers here makes every copy read from its own buffers again.
    name = nameBuffer;
    units = unitsBuffer;
    variableName = variableNameBuffer;
    meterVariableName = meterVariableNameBuffer;
    enumStrings = enumStringsBuffer;
}

// Only the pointer that matches dataType is read; kDataNone and unknown types answer 0, and a
// double is narrowed to float.
float CControlDesc::readValue() const {
    switch (dataType) {
    case kDataInt:
        return intVariable ? static_cast<float>(*intVariable) : 0.0f;
    case kDataFloat:
        return floatVariable ? *floatVariable : 0.0f;
    case kDataDouble:
        return doubleVariable ? static_cast<float>(*doubleVariable) : 0.0f;
    case kDataEnum:
        return enumVariable ? static_cast<float>(*enumVariable) : 0.0f;
    default:
        return 0.0f;
    }
}

ControlList::~ControlList() {
    clear();
}

CControlDesc* ControlList::append(const CControlDesc& source) {
    auto node = std::make_unique<Node>();
    // The assignment copies the texts into the node's own buffers; the returned pointer stays
    // valid until removeById or clear frees that node, since nodes never move.
    node->record = source;
    // Walking a pointer to the link handles an empty list and a tail in the same way: the loop
    // stops on the null link to fill.
    std::unique_ptr<Node>* link = &head;
    while (*link)
        link = &(*link)->next;
    *link = std::move(node);
    return &(*link)->record;
}

int32_t ControlList::count() const {
    int32_t n = 0;
    for (const Node* node = head.get(); node != nullptr; node = node->next.get())
        ++n;
    return n;
}

CControlDesc* ControlList::at(int32_t position) const {
    if (position < 0)
        return nullptr;
    Node* node = head.get();
    for (int32_t i = 0; node != nullptr && i < position; ++i)
        node = node->next.get();
    return node ? &node->record : nullptr;
}

void ControlList::removeById(int32_t controlId) {
    for (std::unique_ptr<Node>* link = &head; *link; link = &(*link)->next) {
        if ((*link)->record.controlId == controlId) {
            // next is moved out before doomed goes out of scope, so only that one node is freed.
            std::unique_ptr<Node> doomed = std::move(*link);
            *link = std::move(doomed->next);
            return;
        }
    }
}

void ControlList::clear() {
    // Iterative, so that a long list never recurses through the node destructors.
    while (head)
        head = std::move(head->next);
}

std::unique_ptr<char[]> enumItem(const char* list, int32_t k) {
    if (k < 0)
        return nullptr;
    // A null list reads as empty, whose only item (k = 0) is the empty text.
    std::string rest = list ? list : "";
    for (int32_t i = 0;; ++i) {
        // Trace for "A,B,C" and k = 1: at i = 0 the comma is at 1, so "A," is erased; at i = 1 the
        // item is "B". For k = 3, i = 2 finds no comma in "C" and returns null. substr up to npos
        // takes the whole rest for the last item.
        const size_t comma = rest.find(',');
        if (i == k) {
            std::string item = rest.substr(0, comma);
            // The match is exact and case-sensitive, so "switch_on" stays as it is.
            if (item == "SWITCH_OFF")
                item = "OFF";
            else if (item == "SWITCH_ON")
                item = "ON";
            // The caller owns the buffer; size + 1 makes room for the terminator.
            auto text = std::make_unique<char[]>(item.size() + 1);
            std::memcpy(text.get(), item.c_str(), item.size() + 1);
            return text;
        }
        if (comma == std::string::npos)
            return nullptr;
        rest.erase(0, comma + 1);
    }
}

} // namespace doziza_effect
