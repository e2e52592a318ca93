import './styles/index.css';
import { startInterface } from './boot/startInterface';

startInterface();
