import './styles/index.css';
import { startInterface } from './boot/startInterface';

startInterface().catch((error: unknown) => {
  // Leave a visible reason rather than a dead page.
  console.error('Vistaroam could not start:', error);
  const message = document.createElement('p');
  message.setAttribute('role', 'alert');
  message.className = 'startup-failure';
  message.textContent = `Vistaroam could not start: ${error instanceof Error ? error.message : String(error)}`;
  document.body.append(message);
});
