#include "StateDocument.h"

#include <set>
#include <vector>

namespace Vantor::State
{
namespace
{
// The framework's tag lookups ignore case (and assert on a mismatch); stored
// documents are matched exactly.
bool hasExactTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName() == tag;
}

// Removes the children the predicate picks, in one pass. The framework's
// removeChildElement searches the list from its start, so removing many
// children of a long list one by one is quadratic; taking each child off the
// front costs nothing, and the kept ones are put back in their order.
template <typename Predicate>
void removeChildrenWhere (juce::XmlElement& parent, Predicate&& shouldRemove)
{
    std::vector<juce::XmlElement*> kept;
    while (auto* child = parent.getFirstChildElement())
    {
        parent.removeChildElement (child, false);
        if (shouldRemove (*child))
            delete child;
        else
            kept.push_back (child);
    }

    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        parent.prependChildElement (*it);
}

// A value tree has nothing to hold text content, so text between elements is
// discarded before the conversion.
void removeTextElements (juce::XmlElement& element)
{
    removeChildrenWhere (element, [] (juce::XmlElement& child)
    {
        if (child.isTextElement())
            return true;
        removeTextElements (child);
        return false;
    });
}

// A stored document comes from outside: a PARAM whose value is not a finite
// number is dropped, so that parameter keeps its current value instead of
// becoming NaN on the audio thread.
void dropUnreadableParameterValues (juce::XmlElement& root)
{
    removeChildrenWhere (root, [] (juce::XmlElement& child)
    {
        if (! hasExactTag (child, parameterTag))
            return false;

        // Would turn into binary data rather than a number.
        child.removeAttribute ("base64:value");

        if (! child.hasAttribute ("value"))
            return false;

        const auto text = child.getStringAttribute ("value").trim();
        const auto looksNumeric = text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
        return ! looksNumeric || ! std::isfinite (text.getFloatValue());
    });
}

// The framework's parser takes any run of letters, digits, '_', '-', ':' and
// '.' as an element or attribute name, and asserts when the name turns out
// not to be an XML name (one starting with a digit, '-' or '.'). It also
// recurses once per level of nesting, and so does the element tree it builds
// when it is destroyed: a crafted file nested a hundred thousand levels deep
// would exhaust the stack. Stored documents are three levels deep.
constexpr int maximumNestingDepth = 64;

// Stored elements carry two attributes (the root a few more). The framework
// keeps an element's attributes in a list it searches by name and by index,
// so its own conversions (attribute by attribute into a value tree and back
// when the state is saved) are quadratic in their number: a document with
// tens of thousands froze a host for seconds. Far more than any stored
// element has, and small enough that those searches cost nothing.
constexpr int maximumAttributesPerElement = 256;

bool isNameCharacter (juce::juce_wchar character)
{
    return juce::CharacterFunctions::isLetterOrDigit (character) || character == '_' || character == '-'
           || character == ':' || character == '.';
}

bool startsInvalidName (juce::juce_wchar character, juce::juce_wchar previous)
{
    return isNameCharacter (character) && ! isNameCharacter (previous)
           && ! juce::XmlElement::isValidXmlName (juce::String::charToString (character));
}

// Every ASCII character the parser takes into a name may continue an XML
// name; beyond ASCII, some letters and digits may not.
bool continuesInvalidName (juce::juce_wchar character, juce::juce_wchar previous)
{
    return character >= 0x80 && isNameCharacter (character) && isNameCharacter (previous)
           && ! juce::XmlElement::isValidXmlName (juce::String::charToString ('a') + juce::String::charToString (character));
}

bool isInvalidNameCharacter (juce::juce_wchar character, juce::juce_wchar previous)
{
    return startsInvalidName (character, previous) || continuesInvalidName (character, previous);
}

// One linear pass over the markup, so that none of the faults above can
// reach the parser, and every element and attribute name is a valid XML name
// (checked here rather than on the parsed tree, whose attributes can only be
// reached by index, each look-up walking the list). Comments, CDATA sections
// and processing instructions are skipped; quoted attribute values may
// contain anything.
bool isSafeForParser (const juce::String& text)
{
    enum class Where { content, tagStart, openingTag, closingTag, declaration, comment, cdata, instruction };
    auto where = Where::content;
    int depth = 0, attributes = 0;
    juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;
    juce::String declarationStart;

    for (auto character : text)
    {
        switch (where)
        {
            case Where::content:
                if (character == '<')
                    where = Where::tagStart;
                break;

            case Where::tagStart:
                if (character == '/')
                    where = Where::closingTag;
                else if (character == '?')
                    where = Where::instruction;
                else if (character == '!')
                {
                    where = Where::declaration;
                    declarationStart.clear();
                }
                else
                {
                    if (startsInvalidName (character, previous))
                        return false;
                    where = Where::openingTag;
                    attributes = 0;
                }
                break;

            case Where::openingTag:
            case Where::closingTag:
                if (quote != 0)
                {
                    if (character == quote)
                        quote = 0;
                }
                else if (character == '"' || character == '\'')
                {
                    quote = character;
                }
                else if (character == '=')
                {
                    if (++attributes > maximumAttributesPerElement)
                        return false;
                }
                else if (character == '>')
                {
                    if (where == Where::closingTag)
                        depth = juce::jmax (0, depth - 1);
                    else if (previous != '/' && ++depth > maximumNestingDepth)
                        return false;
                    where = Where::content;
                }
                else if (isInvalidNameCharacter (character, previous))
                {
                    return false;
                }
                break;

            case Where::declaration:
                if (declarationStart.length() < 7) // long enough for "[CDATA["
                    declarationStart += juce::String::charToString (character);
                if (declarationStart == "--")
                    where = Where::comment;
                else if (declarationStart == "[CDATA[")
                    where = Where::cdata;
                else if (character == '>')
                    where = Where::content;
                // The opener's own characters must not close what they open.
                if (where != Where::declaration)
                    character = 0;
                break;

            case Where::comment:
                if (character == '>' && previous == '-' && beforePrevious == '-')
                    where = Where::content;
                break;

            case Where::cdata:
                if (character == '>' && previous == ']' && beforePrevious == ']')
                    where = Where::content;
                break;

            case Where::instruction:
                if (character == '>' && previous == '?')
                    where = Where::content;
                break;
        }

        beforePrevious = previous;
        previous = character;
    }
    return true;
}

// Parameters the document does not mention keep their values. The framework
// would give each of them a fresh PARAM child without a value and thereby
// reset it to its default, so the document gets a child with the current
// value instead.
void addParametersTheDocumentLeavesOut (juce::XmlElement& root, juce::AudioProcessorValueTreeState& state)
{
    std::set<juce::String> mentioned;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasExactTag (*child, parameterTag))
            mentioned.insert (child->getStringAttribute ("id"));

    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || mentioned.count (ranged->getParameterID()) != 0)
            continue;

        if (auto* value = state.getRawParameterValue (ranged->getParameterID()))
        {
            auto* child = root.createNewChildElement (parameterTag);
            child->setAttribute ("id", ranged->getParameterID());
            child->setAttribute ("value", (double) value->load());
        }
    }
}
} // namespace

// The framework's block decoder trusts its input; a damaged block must be
// refused here, before it reaches the XML parser.
std::unique_ptr<juce::XmlElement> decodeBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 blockMagic = 0x21324356;
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return nullptr;

    const auto storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = (int) juce::jmin ((juce::int64) storedLength, (juce::int64) sizeInBytes - headerBytes);
    if (storedLength == 0 || (storedLength & 0x80000000u) != 0)
        return nullptr;

    // The text may end early at its terminating zero.
    const auto* text = bytes + headerBytes;
    const auto textLength = (int) (std::find (text, text + length, '\0') - text);
    if (textLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, textLength))
        return nullptr;

    return parseDocument (juce::String::fromUTF8 (text, textLength));
}

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    if (! isSafeForParser (text))
        return nullptr;

    juce::XmlDocument parser (text);
    auto root = parser.getDocumentElement();
    if (root == nullptr || parser.getLastParseError().isNotEmpty())
        return nullptr;

    // The framework's parser accepts a document cut off inside its first tag
    // ("<state presetNa" reads as an empty <state>) and does not compare a
    // closing tag with its opening one. A stored document ends with its
    // root's own closing tag (or the root is empty).
    const auto ending = text.trimEnd();
    if (! ending.endsWith ("/>") && ! ending.endsWith ("</" + root->getTagName() + ">"))
        return nullptr;

    return root;
}

juce::XmlElement* findChild (juce::XmlElement& root, const char* tag)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasExactTag (*child, tag))
            return child;
    return nullptr;
}

void replaceParameterState (juce::XmlElement& root, juce::AudioProcessorValueTreeState& valueTreeState)
{
    removeTextElements (root);
    dropUnreadableParameterValues (root);
    addParametersTheDocumentLeavesOut (root, valueTreeState);
    valueTreeState.replaceState (juce::ValueTree::fromXml (root));

    // A PARAM without a value sets its parameter to the default, but the
    // framework writes that value into the tree only once it changes. A child
    // left without a value would be stored that way.
    auto state = valueTreeState.state;
    const juce::Identifier idProperty { "id" }, valueProperty { "value" };
    for (auto child : state)
    {
        if (! child.hasType (parameterTag) || child.hasProperty (valueProperty))
            continue;
        if (auto* value = valueTreeState.getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, value->load(), nullptr);
    }
}

void mapLegacyExternalIRChoices (juce::XmlElement& root, int numChoices)
{
    // The last entry of the IR list ("Load External IR...") is an action, not
    // a cabinet to come back to, so the older choice ids that point at it are
    // stored as the entry before it ("<No Selected External IR>"). The
    // current index parameters are stored exactly as they are.
    const auto lastOldEntry = juce::String (numChoices - 1) + ".0";
    const auto replacement = juce::String (numChoices - 2) + ".0";

    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! hasExactTag (*child, parameterTag))
            continue;

        const auto id = child->getStringAttribute ("id");
        if ((id == "leftImpulseResponseChoice" || id == "rightImpulseResponseChoice")
            && child->getStringAttribute ("value") == lastOldEntry)
            child->setAttribute ("value", replacement);
    }
}
} // namespace Vantor::State
