// The place-search dialog: the query form and the slot the controller draws
// its result list into. The form is sent on submit only.
import { createIslandMount } from '../../kit/islands';
import { Icon } from '../../kit/icon';
import { useTranslate } from '../../kit/shell-context';
import { usePanelOpen } from '../../kit/studio-provider';
import { SurfaceSlot } from '../../kit/surface-slots';
import type { PlaceResultListProps } from './placeSearch';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import { DialogHead } from '../../kit/dialog-head';
import './placeSearch.css';

export function PlaceSearchDialog() {
  const t = useTranslate();
  const open = usePanelOpen('placeSearchModal');
  return (
    <DialogBackdrop panel="placeSearchModal" open={open}>
      <section className="place-search-modal glass" role="dialog" aria-labelledby="placeSearchTitle">
        <DialogHead titleId="placeSearchTitle" title={t('placeSearch')} closeLabel={t('close')} closesPanel="placeSearchModal" />
        <form id="placeSearchForm" className="place-search-form">
          <Icon name="search" />
          <input id="placeSearchInput" type="search" placeholder={t('searchPlaces')} autoComplete="off" />
          <button id="placeSearchSubmit" type="submit" className="icon-action" title={t('placeSearch')} aria-label={t('placeSearch')}>
            <Icon name="search" />
          </button>
        </form>
        <SurfaceSlot name="placeSearchResults" className="place-result-list" />
      </section>
    </DialogBackdrop>
  );
}

export function PlaceResultList({ items, emptyLabel, importLabel }: PlaceResultListProps) {
  if (items.length === 0) return <div className="place-result-empty">{emptyLabel}</div>;
  return (
    <>
      {items.map((item) => (
        <div key={item.index} className="place-result-row">
          <div className="place-result-item" data-place-index={item.index} role="button" tabIndex={0}>
            <strong>{item.title}</strong>
            <small>{item.coordinates}</small>
          </div>
          <button type="button" className="place-result-add" data-add-place-index={item.index} title={importLabel} aria-label={importLabel}>
            <Icon name="plus" />
          </button>
        </div>
      ))}
    </>
  );
}

export const mountPlaceResultList = createIslandMount(PlaceResultList);
