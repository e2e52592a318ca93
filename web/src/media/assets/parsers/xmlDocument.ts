// XML reading shared by the KML and GPX parsers. Element names are matched as
// written in the document (a prefixed "kml:Placemark" is not a "Placemark").

/** The parsed document, or the failure "Invalid <format name> file". */
export function parseXmlDocument(text: string, formatName: string): Document {
  const failure = () => new Error(`Invalid ${formatName} file`);
  let document: Document;
  try {
    document = new DOMParser().parseFromString(text, 'application/xml');
  } catch {
    throw failure();
  }
  if (!document.documentElement || document.getElementsByTagName('parsererror').length > 0) throw failure();
  return document;
}

/** The trimmed text of the first element of that name below the element, or "". */
export function firstElementText(element: Element | Document, name: string): string {
  return element.getElementsByTagName(name)[0]?.textContent?.trim() ?? '';
}
