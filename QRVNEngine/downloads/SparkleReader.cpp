// Reading a whole appcast: pugixml parses it, and its tree is walked in document order as a
// stream of start tags, character data and end tags for the reader.
#include "downloads/DownloadFeed.h"

#include <pugixml.hpp>

namespace qrvn::DownloadFeed {

namespace {

bool isXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isBlank(std::string_view text) {
    for (const char c : text)
        if (!isXMLSpace(c))
            return false;
    return true;
}

// What pugixml lets pass that an XML parser refuses: no root element or more than one, text
// beside the root. A document type is refused as well: none is read.
bool isOneDocument(const pugi::xml_document& document) {
    int elements = 0;
    for (const pugi::xml_node node : document.children()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!isBlank(node.value()))
                return false;
            break;
        case pugi::node_doctype:
            return false;
        default:
            break;
        }
    }
    return elements == 1;
}

void start(SparkleReader& reader, const pugi::xml_node& element) {
    std::vector<SparkleReader::Attribute> attributes;
    for (const pugi::xml_attribute attribute : element.attributes())
        attributes.push_back({attribute.name(), attribute.value()});
    reader.startElement(element.name(), attributes);
}

} // namespace

std::optional<std::vector<SparkleReader::Item>> SparkleReader::read(std::string_view body) {
    // Whitespace-only text is kept, as a parser's events deliver it; text outside the root (kept
    // only as a fragment's) and the document type are kept only to be refused.
    constexpr unsigned options =
        pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_fragment;
    pugi::xml_document document;
    if (!document.load_buffer(body.data(), body.size(), options, pugi::encoding_auto) ||
        !isOneDocument(document))
        return std::nullopt;

    // Walked without recursion, so that deep nesting costs no stack.
    SparkleReader reader;
    pugi::xml_node node = document.document_element();
    const pugi::xml_node root = node;
    start(reader, node);
    for (;;) {
        if (pugi::xml_node child = node.first_child()) {
            node = child;
        } else {
            // Leave the node (and each parent whose last child it is), then go on to the next
            // sibling.
            for (;;) {
                if (node.type() == pugi::node_element)
                    reader.endElement(node.name());
                if (node == root)
                    return std::move(reader.items_);
                if (pugi::xml_node sibling = node.next_sibling()) {
                    node = sibling;
                    break;
                }
                node = node.parent();
            }
        }
        switch (node.type()) {
        case pugi::node_element:
            start(reader, node);
            break;
        case pugi::node_pcdata:
            reader.foundCharacters(node.value());
            break;
        default: // CDATA sections, comments, processing instructions: not delivered
            break;
        }
    }
}

} // namespace qrvn::DownloadFeed
