// Marks the stand-in page as loaded; the desktop smoke test reads this.
document.documentElement.dataset.vistaroamPage = 'placeholder';
