import { startInterface } from './boot/start';

startInterface();
