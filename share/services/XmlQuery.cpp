#include "share/services/XmlQuery.h"

#include "platform/SystemLog.h"
#include "share/services/XmlSupport.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace services {

namespace {

// Further than libxml2's own nesting limit; only a guard for the recursion.
constexpr int kMaxDepth = 1024;

constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

void ignoreError(void*, xmlErrorPtr) {}

std::string text(const xmlChar* value)
{
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

void appendTrimmed(std::optional<std::string>& content, const xmlChar* value)
{
    const std::string_view trimmed = trimXmlWhiteSpace(reinterpret_cast<const char*>(value));
    if (content)
        content->append(trimmed);
    else
        content = std::string(trimmed);
}

bool isText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Answers never use entities of their own, and a reference left in the tree
// would be expanded by anything that takes a string value (an XPath
// comparison, for one): take them out before anything reads the tree.
void dropEntityReferences(xmlNode* node, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (xmlNode* child = node->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_ENTITY_REF_NODE) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attribute = child->properties; attribute; attribute = attribute->next)
                dropEntityReferences(reinterpret_cast<xmlNode*>(attribute), depth + 1);
            dropEntityReferences(child, depth + 1);
        }
        child = next;
    }
}

XmlAttributeRecord attributeRecord(const xmlAttr* attribute)
{
    XmlAttributeRecord record;
    record.attributeName = text(attribute->name);
    for (const xmlNode* child = attribute->children; child; child = child->next)
        if (isText(child) && child->content)
            appendTrimmed(record.nodeContent, child->content);
    return record;
}

// What reading the matched nodes has cost so far, against its limit.
struct RecordWork {
    std::size_t limit;
    XmlReadCost cost;
    bool exceeded = false;

    // Counts one more node; false once the answer has cost too much.
    bool visit()
    {
        if (++cost.nodesVisited > limit)
            exceeded = true;
        return !exceeded;
    }
};

// The "nodeContent" of a node, read straight from the tree: an element's (or
// the document's) text children trimmed and joined, an attribute's value, the
// text of a text, comment or instruction node.
std::optional<std::string> contentOf(const xmlNode* node, RecordWork& work)
{
    std::optional<std::string> content;
    switch (node->type) {
    case XML_NAMESPACE_DECL: {
        const auto* ns = reinterpret_cast<const xmlNs*>(node);
        if (ns->href)
            content = text(ns->href);
        return content;
    }
    case XML_ATTRIBUTE_NODE:
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
        for (const xmlNode* child = node->children; child && work.visit(); child = child->next)
            if (isText(child) && child->content)
                appendTrimmed(content, child->content);
        return content;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        if (node->content)
            content = text(node->content);
        return content;
    default: return content;
    }
}

// Record of a node; for a text node inside a parent record, the text goes
// into the parent and there is no record of its own. childLevels says how
// many levels of children still get records (-1: all).
std::optional<XmlNodeRecord> nodeRecord(const xmlNode* node, XmlNodeRecord* parent, int depth, int childLevels,
                                        RecordWork& work)
{
    if (!work.visit())
        return std::nullopt;
    XmlNodeRecord record;
    if (node->type == XML_NAMESPACE_DECL) {
        // XPath hands namespace nodes over as xmlNs, not xmlNode.
        const auto* ns = reinterpret_cast<const xmlNs*>(node);
        if (ns->prefix)
            record.nodeName = text(ns->prefix);
        if (ns->href)
            record.nodeContent = text(ns->href);
        ++work.cost.recordsBuilt;
        return record;
    }
    if (node->type == XML_ATTRIBUTE_NODE) {
        XmlAttributeRecord attribute = attributeRecord(reinterpret_cast<const xmlAttr*>(node));
        record.nodeName = std::move(attribute.attributeName);
        record.nodeContent = std::move(attribute.nodeContent);
        ++work.cost.recordsBuilt;
        return record;
    }
    if (isText(node) && parent) {
        if (node->content)
            appendTrimmed(parent->nodeContent, node->content);
        return std::nullopt;
    }

    ++work.cost.recordsBuilt;
    if (node->name)
        record.nodeName = text(node->name);

    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        if (node->content)
            record.nodeContent = text(node->content);
        return record;
    case XML_ELEMENT_NODE:
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
            record.nodeAttributeArray.push_back(attributeRecord(attribute));
        [[fallthrough]];
    case XML_DOCUMENT_NODE:
        if (childLevels == 0) {
            // The caller reads no children here: only this node's own text.
            record.nodeContent = contentOf(node, work);
        } else if (depth < kMaxDepth) {
            for (const xmlNode* child = node->children; child && !work.exceeded; child = child->next)
                if (auto childRecord = nodeRecord(child, &record, depth + 1, childLevels - 1, work))
                    record.nodeChildArray.push_back(std::move(*childRecord));
        }
        return record;
    default:
        // Document type, declarations and the like: the name only, nothing
        // below them is read.
        return record;
    }
}

struct Evaluation {
    std::unique_ptr<xmlDoc, DocFree> doc;
    std::unique_ptr<xmlXPathContext, ContextFree> context;
    std::unique_ptr<xmlXPathObject, ObjectFree> result;

    // The matched nodes in document order; empty after any failure.
    std::vector<const xmlNode*> nodes() const
    {
        std::vector<const xmlNode*> out;
        if (!result || !result->nodesetval)
            return out;
        xmlNodeSet* set = result->nodesetval;
        xmlXPathNodeSetSort(set);
        out.reserve(size_t(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i)
            if (set->nodeTab[i])
                out.push_back(set->nodeTab[i]);
        return out;
    }
};

// Parses the answer and evaluates the expression once; the tree lives as long
// as the evaluation, so callers read what they need from the matched nodes
// without building records.
Evaluation evaluate(std::string_view response, std::string_view expression)
{
    initialiseXmlLibrary();
    Evaluation evaluation;
    if (!response.empty() && response.size() <= size_t(INT_MAX))
        evaluation.doc.reset(xmlReadMemory(response.data(), int(response.size()), "", nullptr, kParseOptions));
    // Recovery hands back a document even for text that holds no element at
    // all; that is no XML answer either.
    if (evaluation.doc && !xmlDocGetRootElement(evaluation.doc.get()))
        evaluation.doc.reset();
    if (!evaluation.doc) {
        platform::systemLog("Unable to parse.");
        return evaluation;
    }
    dropEntityReferences(reinterpret_cast<xmlNode*>(evaluation.doc.get()), 0);

    evaluation.context.reset(xmlXPathNewContext(evaluation.doc.get()));
    if (!evaluation.context) {
        platform::systemLog("Unable to create XPath context.");
        return evaluation;
    }
    evaluation.context->error = ignoreError;

    const std::string expressionText(expression);
    evaluation.result.reset(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expressionText.c_str()), evaluation.context.get()));
    if (!evaluation.result) {
        platform::systemLog("Unable to evaluate XPath.");
        return evaluation;
    }
    if (evaluation.result->type != XPATH_NODESET || !evaluation.result->nodesetval) {
        platform::systemLog("Nodes was nil.");
        evaluation.result.reset();
    }
    return evaluation;
}

void reportExceeded(const RecordWork& work, XmlReadCost* cost)
{
    if (work.exceeded)
        platform::systemLog("Answer too large to read.");
    if (cost)
        *cost = work.cost;
}

// The attribute's value when the node is an element that has it.
std::optional<std::string> attributeOf(const xmlNode* node, std::string_view name)
{
    if (node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (attribute->name && name == reinterpret_cast<const char*>(attribute->name))
            return attributeRecord(attribute).nodeContent.value_or(std::string());
    return std::nullopt;
}

} // namespace

std::vector<XmlNodeRecord> queryXPathNodes(std::string_view response, std::string_view expression, XmlRecordDepth depth,
                                           XmlReadCost* cost)
{
    const Evaluation evaluation = evaluate(response, expression);
    RecordWork work{kXmlMaxRecordNodes, {}};
    std::vector<XmlNodeRecord> records;
    const int childLevels = depth == XmlRecordDepth::Subtree ? -1 : 1;
    for (const xmlNode* node : evaluation.nodes()) {
        if (auto record = nodeRecord(node, nullptr, 0, childLevels, work))
            records.push_back(std::move(*record));
        if (work.exceeded) {
            records.clear();
            break;
        }
    }
    reportExceeded(work, cost);
    return records;
}

std::vector<std::string> xmlTextsOf(std::string_view response, std::string_view expression, XmlReadCost* cost)
{
    const Evaluation evaluation = evaluate(response, expression);
    // Each node is read at most twice (matched, and as a child of its matched
    // parent), so the work stays within twice the answer's nodes; no limit.
    RecordWork work{SIZE_MAX, {}};
    std::vector<std::string> texts;
    for (const xmlNode* node : evaluation.nodes()) {
        work.visit();
        texts.push_back(contentOf(node, work).value_or(std::string()));
    }
    if (cost)
        *cost = work.cost;
    return texts;
}

int xmlStatusOk(std::string_view response, std::string_view expression)
{
    const Evaluation evaluation = evaluate(response, expression);
    for (const xmlNode* node : evaluation.nodes()) {
        if (node->type == XML_ELEMENT_NODE)
            for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
                if (attributeRecord(attribute).nodeContent == "ok")
                    return 200;
    }
    return 400;
}

int xmlNodeExists(std::string_view response, std::string_view expression)
{
    return evaluate(response, expression).nodes().empty() ? 400 : 200;
}

std::optional<std::string> xmlFirstAttributeValue(std::string_view response, std::string_view expression,
                                                  std::string_view attributeName)
{
    const Evaluation evaluation = evaluate(response, expression);
    for (const xmlNode* node : evaluation.nodes())
        if (std::optional<std::string> value = attributeOf(node, attributeName))
            return value;
    return std::nullopt;
}

std::string xmlLastAttributeValue(std::string_view response, std::string_view expression,
                                  std::string_view attributeName)
{
    const Evaluation evaluation = evaluate(response, expression);
    std::string value;
    for (const xmlNode* node : evaluation.nodes())
        if (std::optional<std::string> found = attributeOf(node, attributeName))
            value = *std::move(found);
    return value;
}

} // namespace services
