// The online geodata catalogue's tree, an island drawn into the
// "cloudResourceTree" slot: the notice line, then one row per shown node.
// Rows carry no handlers: clicks reach the catalogue controller through the
// studio's click routing, by the rows' data-cloud-toggle and data-cloud-import.
import { Icon } from '../../kit/icon';
import { isExpandable, isImportable, labelImports, secondLine, type CloudResourceNode } from './cloudResourceTree';
import './cloudResources.css';

export interface CloudResourceTreeProps {
  nodes: readonly CloudResourceNode[];
  notice: string;
  labels: { open: string; close: string; import: string };
}

function nodeIcon(node: CloudResourceNode): string {
  if (node.kind === 'region' || node.kind === 'osm') return 'asset-geojson';
  if (node.kind === 'provider') return 'cloud';
  return 'layers';
}

function Row({ node, depth, labels }: { node: CloudResourceNode; depth: number; labels: CloudResourceTreeProps['labels'] }) {
  const expandable = isExpandable(node);
  const detail = secondLine(node);
  const labelTarget = labelImports(node) ? { 'data-cloud-import': node.id } : { 'data-cloud-toggle': node.id };
  return (
    <div className={`cloud-row${node.loading ? ' is-loading' : ''}`} data-cloud-node={node.id} style={{ paddingLeft: depth * 18 }}>
      <button
        type="button"
        className="cloud-toggle"
        data-cloud-toggle={node.id}
        disabled={!expandable}
        title={node.expanded ? labels.close : labels.open}
        aria-label={node.expanded ? labels.close : labels.open}
        aria-expanded={expandable ? node.expanded : undefined}
      >
        <Icon name={node.loading ? 'more' : node.expanded ? 'chevron-down' : 'plus'} />
      </button>
      <span className="cloud-node-icon">
        <Icon name={nodeIcon(node)} />
      </span>
      <button type="button" className="cloud-label" {...labelTarget}>
        <strong>{node.name}</strong>
        {detail ? <small>{detail}</small> : null}
      </button>
      {isImportable(node) ? (
        <button type="button" className="cloud-import" data-cloud-import={node.id} disabled={node.loading} title={labels.import} aria-label={labels.import}>
          <Icon name={node.loading ? 'more' : 'plus'} />
        </button>
      ) : (
        <span />
      )}
    </div>
  );
}

function Rows({ nodes, depth, labels }: { nodes: readonly CloudResourceNode[]; depth: number; labels: CloudResourceTreeProps['labels'] }) {
  return (
    <>
      {nodes.map((node) => (
        <div key={node.id} className="cloud-branch">
          <Row node={node} depth={depth} labels={labels} />
          {node.expanded && node.children.length > 0 ? <Rows nodes={node.children} depth={depth + 1} labels={labels} /> : null}
        </div>
      ))}
    </>
  );
}

export function CloudResourceTreeView({ nodes, notice, labels }: CloudResourceTreeProps) {
  return (
    <div className="cloud-tree">
      <p className="cloud-notice" role="status">
        {notice}
      </p>
      <div className="cloud-rows">
        <Rows nodes={nodes} depth={0} labels={labels} />
      </div>
    </div>
  );
}
